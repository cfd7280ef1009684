// The drawing mode of the 16-bit device interface, as the graphics driver
// hands it to the band engine and the band engine to the 24-bit primitives.
// Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct DRAWMODE {
  int16_t Rop2;       // binary raster operation 1..16
  int16_t bkMode;     // 1 transparent, 2 opaque
  uint32_t bkColor;   // physical background colour
  uint32_t TextColor; // physical text colour
  int16_t justification[6];
  uint32_t LbkColor;   // logical background colour
  uint32_t LTextColor; // logical text colour
  uint8_t reserved[10];
};

// The logical brush of the 16-bit interface.
struct LOGBRUSH16 {
  uint16_t lbStyle;
  uint32_t lbColor;
  int16_t lbHatch;  // hatch style, or the global handle of a pattern bitmap
};
#pragma pack(pop)

static_assert(sizeof(DRAWMODE) == 42);
static_assert(sizeof(LOGBRUSH16) == 8);
