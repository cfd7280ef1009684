/*
 * Turns a raster format into row sizes and plane numbers for the raster writer. Black planes are
 * numbered from 0 and colour planes follow them. The result is copied out after the last check, so
 * a refused format leaves the caller's layout untouched.
 */
#include "pcl/raster_layout.h"

namespace pcl {

namespace {

uint16_t ColourPlanesOf(uint16_t count, uint32_t depth) {
  switch (count) {
    case 2: return 1;
    case 3: return 3;
    case 4:
      if (depth == 1 || depth == 2 || depth == 64) return 3;
      if (depth == 16 || depth == 32) return 6;
      if (depth == 128) return 9;
      return 0;
    case 6:
      if (depth == 1 || depth == 2 || depth == 64) return 5;
      if (depth == 16 || depth == 32) return 10;
      return 0;
    default: return 0;
  }
}

}  // namespace

int32_t LayoutOf(const RasterFormat& f, RasterLayout* out) {
  if (f.count < 1 || f.count > 6) return kRasterFormatUnsupported;
  RasterLayout l;
  const RasterComponentFormat& k = f.components[0];
  const RasterComponentFormat& c = f.components[1];
  bool hasBlack = f.count != 3 && f.count != 5;
  l.blackWidth = 8u * k.xResolution;
  l.colourWidth = f.count >= 2 ? 8u * c.xResolution : l.blackWidth;
  if (hasBlack) {
    l.blackPlanes = (k.depth == 16 || k.depth == 32 || (k.depth == 1 && k.yResolution == 600)) ? 2 : 1;
    l.blackRowBytes = uint16_t((l.blackWidth + 7) / 8);
  }
  // Without black, colour still starts at plane 1 and plane 0 stays unused.
  l.firstColourPlane = hasBlack ? l.blackPlanes : 1;
  l.colourPlanes = ColourPlanesOf(f.count, c.depth);
  if ((f.count == 4 || f.count == 6) && l.colourPlanes == 0) return kRasterFormatUnsupported;
  if (l.colourPlanes) {
    l.bytePixels = c.depth == 2 || c.depth == 64;
    // A width of 4800 gives 600 bytes at one bit per pixel and 4800 with byte pixels.
    uint32_t bytes = (l.colourWidth + 7) / 8 * (l.bytePixels ? 8 : 1);
    // The encoders take the row length as int16_t, where a larger value would turn negative.
    if (bytes > 0x7FFF) return kRasterFormatUnsupported;
    l.colourRowBytes = uint16_t(bytes);
  }
  if (l.blackRowBytes > 0x7FFF) return kRasterFormatUnsupported;
  if (l.firstColourPlane + l.colourPlanes > 18) return kRasterFormatUnsupported;
  *out = l;
  return 0;
}

}  // namespace pcl
