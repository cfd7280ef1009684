/*
 * Maps the raster setup to an ordered list of inks with their bit planes and sample rows, then
 * reads a pixel's level from a row's planes. The plane positions Level computes hold only if
 * firstPlane follows that same order.
 */
#include "page_image.h"

#include <algorithm>

namespace pclpages {
namespace {

// Smallest bit count that can hold the levels, kept within 1 to 8: 2 levels give 1, 4 give 2, 5
// give 3.
size_t BitsOfLevels(uint32_t levels) {
  size_t bits = 1;
  while (bits < 8 && (uint32_t{1} << bits) < levels) ++bits;
  return bits;
}

// Inks in the order the setup sends them.
std::vector<Ink> InkOrder(const pclstream::RasterSetup& setup, size_t planeCount) {
  size_t count = setup.components.size();
  // Without components the sent plane value decides, and any value not listed falls back to the
  // row's own plane count.
  if (count == 0) {
    if (setup.planes == -3 || setup.planes == 3) count = 3;
    else if (setup.planes == -4) count = 4;
    else if (setup.planes == 1) count = 1;
    else count = planeCount;
  }
  if (setup.format == 1 && count == 4) return {kCyan, kMagenta, kYellow, kBlack};
  switch (count) {
    case 1: return {kBlack};
    case 3: return {kCyan, kMagenta, kYellow};
    case 4: return {kBlack, kCyan, kMagenta, kYellow};
    case 6: return {kBlack, kCyan, kMagenta, kYellow, kLightCyan, kLightMagenta};
    default: return {kBlack};
  }
}

}  // namespace

std::vector<Component> Components(const pclstream::RasterSetup& setup, size_t planeCount) {
  const std::vector<Ink> inks = InkOrder(setup, planeCount);
  std::vector<Component> components;
  for (size_t i = 0; i < inks.size(); ++i) {
    const uint32_t levels = i < setup.components.size() ? std::max<uint32_t>(setup.components[i].levels, 2) : 2;
    const size_t rows = i < setup.components.size() ? pclstream::SampleRows(setup, setup.components[i]) : 1;
    components.push_back({inks[i], BitsOfLevels(levels), levels, rows});
  }
  return components;
}

uint32_t Level(const pclstream::DecodedRow& row, const Component& component, size_t firstPlane, size_t x,
               size_t sample) {
  uint32_t level = 0;
  for (size_t b = 0; b < component.planes; ++b) {
    // Each sample row's bit planes lie together: firstPlane 1, two planes, sample 1, b 0 gives
    // plane 3.
    const size_t p = firstPlane + sample * component.planes + b;
    // Absent planes and pixels past a plane's width count as zero bits.
    if (p >= row.planes.size() || x / 8 >= row.planes[p].size()) continue;
    if (row.planes[p][x / 8] & (0x80 >> (x % 8))) level |= 1u << b;
  }
  return level;
}

}  // namespace pclpages
