// A printed page as the sheet shows it: every component drawn at its own
// resolution onto one grid (the finest of the page's components, or one
// chosen), each pixel's level as the share of the pixel its ink covers, and
// the raster placed on the whole sheet with its margins, so that the pages
// of one job are one size. A grid coarser than a component takes the mean of
// the ink it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "page_image.h"
#include "pclstream/decoder.h"

namespace pclpages {

// Lengths of the sheet in 1/2400 inch: its size, and the corner of the
// printable area, where the raster starts.
inline constexpr uint32_t kSheetUnits = 2400;
struct SheetLayout {
  uint32_t width = 0, height = 0;
  uint32_t left = 0, top = 0;
};

// The sheet of a page-size code of the stream (ESC&l#A) with the first
// model's margins; nullopt for a code without a fixed size.
std::optional<SheetLayout> SheetOfPageSize(int32_t code);

class SheetImage {
 public:
  // Rows at y of kMaxRows or more are dropped (counted in dropped()).
  static constexpr uint32_t kMaxRows = 65536;
  // The most pixels a page is drawn with: about thirty Letter sheets at
  // 600 dpi. A few bytes of stream can declare a page of billions.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

  void AddRow(const pclstream::DecodedRow& row);
  // The sheet the page is printed on; without one the sheet is the raster's
  // own extent.
  void SetSheet(std::optional<SheetLayout> sheet) { sheet_ = sheet; }
  // Fixes the grid: dots per inch on both axes, 0 for the finest resolution
  // of the page's components. Call after the last row, before width(),
  // height() and Line().
  void Layout(uint32_t dpi = 0);
  void Clear();

  bool Empty() const { return rows_.empty() && dropped_ == 0; }
  uint64_t dropped() const { return dropped_; }
  size_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t xDpi() const { return xDpi_; }
  uint32_t yDpi() const { return yDpi_; }
  // Grid line y as RGB, 3 x width() bytes.
  void Line(uint32_t y, uint8_t* out) const;

 private:
  struct ComponentRows {
    Component component;
    uint32_t xDpi = 0, yDpi = 0;       // this component's own resolution
    std::vector<std::vector<uint8_t>> planes;  // PlaneCount() planes of the transfer
    size_t pixels = 0;
  };
  struct StoredRow {
    uint32_t y = 0;         // transfer index from the raster's top
    uint32_t rowDpi = 0;    // transfers per inch: the coarsest y resolution
    std::vector<ComponentRows> components;
  };
  std::vector<StoredRow> rows_;
  std::vector<size_t> byY_;  // index + 1 into rows_ per transfer y, 0 for none; later rows win
  std::optional<SheetLayout> sheet_;
  uint64_t dropped_ = 0;
  size_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t xDpi_ = 0, yDpi_ = 0;
  double leftInch_ = 0, topInch_ = 0;
  uint32_t rowDpi_ = 0;  // of the page, for finding the rows of a grid line
};

}  // namespace pclpages
