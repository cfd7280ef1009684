// Pixel conversions into the device layer's 24-bit order (blue, green, red).
#pragma once

#include <cstdint>

namespace brvprint {

// Alpha laid onto white paper: c x a + 255 x (255 - a), rounded.
inline void RgbaToBgrOnWhite(const uint8_t* rgba, uint8_t* bgr, int32_t width) {
  for (int32_t x = 0; x < width; ++x, rgba += 4, bgr += 3) {
    const uint32_t a = rgba[3];
    if (a == 255) {
      bgr[0] = rgba[2];
      bgr[1] = rgba[1];
      bgr[2] = rgba[0];
      continue;
    }
    const uint32_t paper = 255 * (255 - a) + 127;
    bgr[0] = uint8_t((rgba[2] * a + paper) / 255);
    bgr[1] = uint8_t((rgba[1] * a + paper) / 255);
    bgr[2] = uint8_t((rgba[0] * a + paper) / 255);
  }
}

}  // namespace brvprint
