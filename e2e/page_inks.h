// A printed stream's pages as coarse ink maps: per page and ink, the mean
// coverage (0 no ink, 1 full) of square cells of 1/50 inch, from the decoded
// plane rows. Rows are taken at the coarsest vertical resolution of the
// raster's components (one row transfer carries every plane), columns at
// each ink's own horizontal resolution. A page end
// with nothing printed since the one before is no page (an eject command
// and the form feed after it end one page).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "page_image.h"
#include "pclstream/decoder.h"

namespace e2e {

inline constexpr int kCellsPerInch = 50;
inline constexpr size_t kInks = 6;  // pclpages::Ink

struct InkPage {
  int width = 0, height = 0;  // cells
  // Per ink, rows of cells: the coverage summed over the cell's pixels, and
  // the pixels seen.
  std::array<std::vector<std::vector<double>>, kInks> sum;
  std::array<std::vector<std::vector<uint32_t>>, kInks> count;

  // Mean coverage of `ink` over cells [x0, x1) x [y0, y1); cells never
  // printed count as no ink.
  double Coverage(pclpages::Ink ink, int x0, int y0, int x1, int y1) const;
  // Ink of every kind in one cell.
  double Total(int x, int y) const;
};

struct DecodedPages {
  pclstream::DecodeResult result;
  std::vector<InkPage> pages;
};

DecodedPages DecodeInks(std::span<const uint8_t> stream);

}  // namespace e2e
