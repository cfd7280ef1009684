// A text element on its way from the virtual printer to the encapsulator.
// Only the position and the size are read here; no component of the system
// passes text elements yet, so the fields after them are left open.
#pragma once

#include <cstdint>

struct TEXTLISTELM {
  int16_t x;
  int16_t y;
  uint16_t size;     // becomes page x resolution * 4 / divisor on the way
  uint16_t divisor;  // 0: size 0
};
