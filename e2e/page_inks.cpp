/*
 * Turns a decoded raster stream into per-ink coverage maps. The decoder calls the listener once
 * per row, which adds each pixel's ink and a pixel count to the cell it falls in. Means are taken
 * only when Coverage divides the two, so rows can accumulate in place. DecodeInks drops the pages
 * that stayed empty once decoding has ended.
 */
#include "page_inks.h"

#include <algorithm>

namespace e2e {
namespace {

class InkListener : public pclstream::DecodeListener {
 public:
  explicit InkListener(std::vector<InkPage>* pages) : pages_(pages) {}

  void OnRow(const pclstream::DecodedRow& row) override {
    if (pages_->size() <= row.page) pages_->resize(size_t{row.page} + 1);
    InkPage& page = (*pages_)[row.page];
    const pclstream::RasterSetup& setup = *row.setup;
    // One row transfer carries every plane: rows come at the coarsest
    // vertical resolution of the components.
    int rowDpi = 0;
    // The smallest non-zero resolution wins: 600 beside 300 gives 300, so row 299 falls in cell
    // row 299 * 50 / 300 = 49.
    for (const auto& c : setup.components)
      if (c.yResolution) rowDpi = rowDpi ? std::min<int>(rowDpi, c.yResolution) : c.yResolution;
    if (rowDpi == 0) rowDpi = setup.resolution > 0 ? setup.resolution : 300;
    const int cy = int(uint64_t{row.y} * kCellsPerInch / uint32_t(rowDpi));
    const std::vector<pclpages::Component> components = pclpages::Components(setup, row.planes.size());
    size_t first = 0;
    // Planes lie component after component, so `first` advances by each one's plane count.
    for (size_t c = 0; c < components.size(); first += components[c].PlaneCount(), ++c) {
      if (first >= row.planes.size()) break;
      const int xDpi = c < setup.components.size() && setup.components[c].xResolution
                           ? setup.components[c].xResolution
                           : rowDpi;
      const size_t pixels = row.planes[first].size() * 8;
      Grow(page, int(pixels * kCellsPerInch / size_t(xDpi)) + 1, cy + 1);
      const size_t ink = components[c].ink;
      // The highest level counts as full ink: with four levels, level 1 adds 1/3 and level 3 adds
      // 1.
      const double scale = 1.0 / double(components[c].levels - 1);
      // A component at a finer y resolution brings several sample rows.
      for (size_t sample = 0; sample < components[c].rows; ++sample)
        for (size_t x = 0; x < pixels; ++x) {
          const size_t cell = x * kCellsPerInch / size_t(xDpi);
          // Blank pixels are counted too, or the mean would cover inked pixels only.
          ++page.count[ink][size_t(cy)][cell];
          if (const uint32_t level = pclpages::Level(row, components[c], first, x, sample))
            page.sum[ink][size_t(cy)][cell] += std::min(1.0, level * scale);
        }
    }
  }

  void OnPageEnd(uint32_t page) override {
    if (pages_->size() <= page) pages_->resize(size_t{page} + 1);
  }

 private:
  static void Grow(InkPage& page, int width, int height) {
    page.width = std::max(page.width, width);
    page.height = std::max(page.height, height);
    for (size_t i = 0; i < kInks; ++i) {
      page.sum[i].resize(size_t(page.height));
      page.count[i].resize(size_t(page.height));
      // Only the current row is widened. Earlier rows may stay shorter and skipped ones empty, so
      // readers must check a row's own length.
      page.sum[i][size_t(height) - 1].resize(size_t(page.width), 0);
      page.count[i][size_t(height) - 1].resize(size_t(page.width), 0);
    }
  }

  std::vector<InkPage>* pages_;
};

}  // namespace

double InkPage::Coverage(pclpages::Ink ink, int x0, int y0, int x1, int y1) const {
  double total = 0;
  int cells = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++cells) {
      // A skipped cell still counts in the divisor, as the loop header increments `cells`.
      if (x < 0 || y < 0 || y >= height || size_t(x) >= count[ink][size_t(y)].size()) continue;
      if (const uint32_t n = count[ink][size_t(y)][size_t(x)]) total += sum[ink][size_t(y)][size_t(x)] / n;
    }
  return cells ? total / cells : 0;
}

double InkPage::Total(int x, int y) const {
  double t = 0;
  for (size_t ink = 0; ink < kInks; ++ink) t += Coverage(pclpages::Ink(ink), x, y, x + 1, y + 1);
  return t;
}

DecodedPages DecodeInks(std::span<const uint8_t> stream) {
  DecodedPages out;
  InkListener listener(&out.pages);
  out.result = pclstream::DecodeStream(stream, listener);
  // Must follow decoding, since the listener indexes by the stream's page number and erasing
  // shifts later pages down.
  std::erase_if(out.pages, [](const InkPage& p) { return p.height == 0; });
  return out;
}

}  // namespace e2e
