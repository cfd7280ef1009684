// The drawing mode (band_records.h) and the logical brush of the 16-bit
// device interface, as the band engine hands them to the 24-bit primitives.
// Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>

#include <band_records.h>  // DRAWMODE

#pragma pack(push, 1)
// The logical brush of the 16-bit interface.
struct LOGBRUSH16 {
  uint16_t lbStyle;
  uint32_t lbColor;
  int16_t lbHatch;  // hatch style, or the global handle of a pattern bitmap
};
#pragma pack(pop)

static_assert(sizeof(LOGBRUSH16) == 8);
