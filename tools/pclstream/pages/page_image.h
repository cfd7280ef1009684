// One page as RGB lines: each decoded row becomes a line of its own width,
// drawn as ink on white from its planes and the raster setup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pclstream/decoder.h"

namespace pclpages {

struct PageLine {
  uint32_t y = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
};

class PageImage {
 public:
  // Rows at y of kMaxHeight or more are dropped (counted in dropped()).
  static constexpr uint32_t kMaxHeight = 65536;

  void AddRow(const pclstream::DecodedRow& row);
  void Clear();

  // The page is as wide as its widest line; narrower lines are stretched.
  size_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint64_t dropped() const { return dropped_; }
  // Line y stretched to the page width into `out` (3 × width() bytes).
  void Line(uint32_t y, uint8_t* out) const;

 private:
  std::vector<PageLine> lines_;  // in y order of arrival; later rows at the same y draw over
  std::vector<size_t> byY_;      // index + 1 into lines_ per y, 0 for white
  size_t width_ = 0;
  uint32_t height_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace pclpages
