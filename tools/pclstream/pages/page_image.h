// One page as RGB lines: each decoded row becomes a line of its own width,
// drawn as ink on white from its planes and the raster setup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pclstream/decoder.h"

namespace pclpages {

enum Ink : uint8_t { kCyan, kMagenta, kYellow, kBlack, kLightCyan, kLightMagenta };

// One ink of the raster: its bit planes (lowest bit first) and levels, and
// its sample rows per row transfer (2 for a component at twice the coarsest
// y resolution). A transfer carries the sample rows one after the other,
// each with all its bit planes.
struct Component {
  Ink ink;
  size_t planes;
  uint32_t levels;
  size_t rows = 1;
  size_t PlaneCount() const { return planes * rows; }
};

// The inks of a row in the order the setup sends them: from the ESC*g#W
// components (format 2: black first; format 1: black last), else from
// ESC*r#U, else from the plane count.
std::vector<Component> Components(const pclstream::RasterSetup& setup, size_t planeCount);

// The level of pixel x in sample row `sample` of a component whose first
// plane is the row's plane `firstPlane`; planes the row lacks count as zero
// bits.
uint32_t Level(const pclstream::DecodedRow& row, const Component& component, size_t firstPlane, size_t x,
               size_t sample = 0);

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
