// The per-page record that the graphics driver owns and the core and the
// encapsulator read (1328 bytes, packed to 2). Each page starts as a copy of
// the previous page's record.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)
struct PUBLICPAGEDATA {
  uint16_t quality;          // 0, 1, 2
  uint16_t colourAdjust;
  uint16_t grayscale;
  uint16_t media;            // driver media code
  uint16_t objectMode;
  uint16_t colourLevel;
  uint32_t colourRendering;
  uint32_t modelOption;
  uint16_t pens;
  uint16_t expectedPen;      // 20, else kind 21
  uint16_t jobPens;
  uint16_t jobFlags;
  uint16_t paperSize;        // driver paper code
  uint32_t paperBits[2];
  uint32_t paperReserved[6];
  uint16_t orientation;      // 1 portrait, 2 landscape
  uint32_t pageBlank;
  // Paper formats: 0 width, 1 height, 6..9 margins, 10 and 11 the rotation
  // for portrait and for landscape.
  uint16_t gdiFormat[12];
  uint16_t colourFormat[12];
  uint16_t blackFormat[12];
  uint8_t printMode[124];
  uint16_t printModeTail;
  uint16_t blackRes[2];
  uint16_t colourRes[2];
  uint16_t gdiRes[2];
  uint32_t subSampling;
  uint32_t palette[256];
  uint16_t colourClass;
  uint32_t scanInfo;         // the page's scan record handle, 0 when none
  uint32_t renderPending;
  uint32_t reserved;
  uint32_t separateBlack;
  uint16_t customWidth;      // 300-dpi pixels
  uint16_t customHeight;
};
#pragma pack(pop)

static_assert(sizeof(PUBLICPAGEDATA) == 1328);
static_assert(offsetof(PUBLICPAGEDATA, printMode) == 140);
