// The small records the document property pages edit instead of the
// DEVMODE, and their mapping to and from the driver's DEVMODE.
#pragma once

#include <cstdint>

#include "ntdevmode.h"

struct SETUPUI {
  int32_t Quality;     // 0, 1 or 2
  int32_t PaperIndex;  // UI paper index 0..18
  int32_t MediaIndex;  // the driver's media code
  int32_t Banner;      // 1 banner paper, 0 cut sheets
};

struct PAPERUI {
  int32_t Orientation;  // 0 portrait, 1 landscape
  int32_t Copies;
  int32_t Ordered;
  int32_t Duplex;  // 0 none, 1 book, 2 tablet
  int32_t Mirrored;
  int32_t ModelOption;
};

struct COLORUI {
  int32_t Manual;  // 0 automatic, 1 manual colour adjustment
  int32_t Grayscale;
  int32_t ColorCheck;  // a page control without a DEVMODE field: neither mapping touches it
  int32_t Rendering;
  int32_t OptionA;
  int32_t Level;  // 0..4
};

struct CUSTOMUI {
  uint16_t Width;   // 300-dpi pixels
  uint16_t Height;
  int16_t Units;    // 1 inches, 0 millimetres
};

inline constexpr int32_t kUIPaperIndexCount = 19;
inline constexpr int32_t kUIPaperCustomIndex = 18;

// A member whose DEVMODE field holds a value the page cannot show keeps the
// value the record held. The spare arguments are not read.
void NTDMToUIValues(const NTDEVMODE* dm, SETUPUI* setup, PAPERUI* paper, void* spare1, COLORUI* color,
                    CUSTOMUI* custom, void* spare2);
void NTDMFromUIValues(NTDEVMODE* dm, const SETUPUI* setup, const PAPERUI* paper, const void* spare1,
                      const COLORUI* color, const CUSTOMUI* custom, const void* spare2);

// Every paper code the list does not show maps to index 0 (Letter).
int32_t ConvertDriverPaperSizeToUIPaperSize(int paperCode);
// The paper code written for an index; 1 for one outside 0..18.
int16_t UIPaperIndexToPaperCode(int32_t index);
// The Setup page's string id of the index's paper name.
uint32_t UIPaperIndexStringId(int32_t index);
