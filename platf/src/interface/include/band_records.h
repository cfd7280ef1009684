// The records the graphics driver hands the band engine: the plane
// descriptor of a page, the drawing mode, points and rectangles of the
// 16-bit device interface, and the pen style. Both sides include this header; the layouts
// are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The plane descriptor handed by address to RBOpenPage and RLOpenPage.
struct PAGESTUFFtag {
  uint16_t xResolution;
  uint16_t yResolution;
  int16_t printableWidth;
  int16_t printableHeight;
  int16_t xOrigin;
  int16_t yOrigin;
  uint8_t xPatternFactor;
  uint8_t yPatternFactor;
  uint16_t patternFactors;
  int16_t reserved16[2];
  uint32_t reserved32[3];
  int16_t bandWidth;         // printable width: the band width of a page that is not rotated
  int16_t bandWidthRotated;  // printable height: the band width of a rotated page
  uint16_t bands;
  uint16_t bandHeight;
  uint16_t lastBandHeight;
  int16_t hundred;
  uint8_t rotated;           // 1: bands run across the paper width
  uint8_t reserved8;
  uint32_t planeCode;        // 1 black plane, 2 colour plane
};

// The drawing mode of the 16-bit device interface, as the graphics driver
// hands it to the band engine and the band engine to the 24-bit primitives.
// Colours are 0x00BBGGRR.
struct DRAWMODE {
  int16_t Rop2;        // binary raster operation 1..16
  int16_t bkMode;      // 1 transparent, 2 opaque
  uint32_t bkColor;    // physical background colour
  uint32_t TextColor;  // physical text colour
  int16_t justification[6];
  uint32_t LbkColor;    // logical background colour
  uint32_t LTextColor;  // logical text colour
  uint8_t reserved[10];
};
#pragma pack(pop)

#pragma pack(push, 2)
struct QZPOINT {
  int16_t x;
  int16_t y;
};

struct QZRECT {
  int16_t left;
  int16_t top;
  int16_t right;   // exclusive
  int16_t bottom;  // exclusive
};

// Dash and gap lengths alternating, starting with a dash.
struct _tagQZPENSTYLE {
  uint16_t totalLength;  // the sum of the entries' low 16 bits
  uint16_t entries;
  uint32_t lengths[1];   // `entries` values
};
#pragma pack(pop)

static_assert(sizeof(PAGESTUFFtag) == 50);
static_assert(offsetof(PAGESTUFFtag, reserved32) == 20);
static_assert(offsetof(PAGESTUFFtag, bandWidth) == 32);
static_assert(offsetof(PAGESTUFFtag, rotated) == 44);
static_assert(offsetof(PAGESTUFFtag, planeCode) == 46);
static_assert(sizeof(DRAWMODE) == 42);
static_assert(offsetof(DRAWMODE, justification) == 12);
static_assert(offsetof(DRAWMODE, LbkColor) == 24);
static_assert(sizeof(QZPOINT) == 4 && sizeof(QZRECT) == 8);
static_assert(offsetof(_tagQZPENSTYLE, lengths) == 4);
