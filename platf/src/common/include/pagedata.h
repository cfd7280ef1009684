// The per-page record of the graphics driver, read by the core library and
// the encapsulator plug-in. 1328 bytes, packed to 2; every field is a fixed
// width, so the record has the same layout in every library. The three paper
// formats are twelve 16-bit words each (0 width, 1 height, 6 and 7 left and
// right margins, 8 and 9 top and bottom margins, 10 and 11 rotations); the
// print mode is the core's 126-byte mode record.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)
struct PUBLICPAGEDATA {
  uint16_t quality;          // 0 to 2
  uint16_t colourAdjust;     // 0 automatic, 1 manual colour options
  uint16_t grayscale;        // nonzero: the page prints grey
  uint16_t media;            // driver media code
  uint16_t objectMode;
  uint16_t colourLevel;      // density level 0 to 4
  uint32_t colourRendering;  // engine option word
  uint32_t modelOption;      // nonzero: printer-code override
  uint16_t pens;
  uint16_t expectedPen;      // 20, or any other value for kind 21
  uint16_t jobPens;
  uint16_t jobFlags;
  uint16_t paperSize;
  uint32_t paperBits[2];
  uint32_t paperReserved[6];
  uint16_t orientation;      // 1 portrait, 2 landscape
  uint32_t pageBlank;
  uint16_t gdiFormat[12];
  uint16_t colourFormat[12];
  uint16_t blackFormat[12];
  uint8_t printMode[124];
  uint16_t printModeTail;
  uint16_t blackRes[2];      // x, y
  uint16_t colourRes[2];
  uint16_t gdiRes[2];
  uint32_t subSampling;
  uint32_t palette[256];
  uint16_t colourClass;
  uint32_t scanInfo;         // handle of the page's scan record
  uint32_t renderPending;
  uint32_t reserved;
  uint32_t separateBlack;
  uint16_t customWidth;      // 1/300 inch
  uint16_t customHeight;
};
#pragma pack(pop)

static_assert(sizeof(PUBLICPAGEDATA) == 1328);
static_assert(offsetof(PUBLICPAGEDATA, orientation) == 62);
static_assert(offsetof(PUBLICPAGEDATA, gdiFormat) == 68);
static_assert(offsetof(PUBLICPAGEDATA, printMode) == 140);
static_assert(offsetof(PUBLICPAGEDATA, blackRes) == 266);
static_assert(offsetof(PUBLICPAGEDATA, palette) == 282);
static_assert(offsetof(PUBLICPAGEDATA, scanInfo) == 1308);
static_assert(offsetof(PUBLICPAGEDATA, customWidth) == 1324);
