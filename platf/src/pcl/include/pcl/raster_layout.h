// Planes and row sizes of a raster configuration.
#pragma once

#include <cstdint>

#include "pcl/commands.h"

namespace pcl {

struct RasterLayout {
  uint16_t blackPlanes = 0;   // 0, 1 or 2
  uint16_t colourPlanes = 0;
  uint16_t firstColourPlane = 0;  // plane number of the first colour plane
  uint16_t blackRowBytes = 0;
  uint16_t colourRowBytes = 0;
  uint32_t blackWidth = 0;    // pixels of an 8-inch line
  uint32_t colourWidth = 0;
  bool bytePixels = false;    // colour planes of one byte per pixel
};

// The layout of a format; -1203 for counts outside 1 to 6, and for counts 4
// and 6 whose colour depth code gives no planes (their rows would have
// nowhere to go).
int32_t LayoutOf(const RasterFormat& format, RasterLayout* out);

}  // namespace pcl
