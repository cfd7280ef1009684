/*
 * Collects the raster rows of a page and renders them line by line as RGB. AddRow copies a decoded
 * row's planes with their resolutions, Layout settles the grid's dpi, size and margins from the
 * stored rows and the sheet, and Line computes one grid line on request by summing, per ink, how
 * much of each grid pixel is covered. Rows therefore come first, then Layout, then Line. Positions
 * are compared in inches, which lets components of different resolutions share a line.
 */
#include "sheet_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pclpages {
namespace {

constexpr uint32_t kDefaultDpi = 300;

// Transfers per inch: the coarsest y resolution of the components, since
// one transfer carries a row of each.
uint32_t RowDpi(const pclstream::RasterSetup& setup) {
  uint32_t dpi = 0;
  for (const auto& c : setup.components)
    if (c.yResolution) dpi = dpi ? std::min<uint32_t>(dpi, c.yResolution) : c.yResolution;
  // With no component resolution the setup's own value serves, and kDefaultDpi when that is zero
  // too.
  if (dpi == 0) dpi = setup.resolution > 0 ? uint32_t(setup.resolution) : kDefaultDpi;
  return dpi;
}

struct Paper {
  int32_t code;
  SheetLayout sheet;
};

// The first model's sheets and margins (1/2400 inch) by page-size code.
constexpr Paper kPapers[] = {
    {2, {20400, 26400, 600, 240}},   // letter
    {3, {20400, 33600, 600, 240}},   // legal
    {1, {17400, 25200, 600, 240}},   // executive
    {26, {19843, 28063, 816, 240}},  // A4
    {25, {13984, 19843, 600, 240}},  // A5
    {45, {17197, 24283, 600, 240}},  // B5
    {81, {9900, 22800, 600, 240}},   // #10 envelope
    {74, {9600, 14400, 300, 240}},   // 4 x 6 card
    {90, {10394, 20787, 600, 240}},  // DL envelope
    {92, {10772, 15307, 600, 240}},  // C6 envelope
    {73, {9921, 13984, 300, 240}},   // A6 card
    {71, {9449, 13984, 300, 240}},   // postcard
    {75, {12000, 19200, 300, 240}},  // 5 x 8 card
    {76, {7200, 12000, 300, 240}},   // 3 x 5 card
    {77, {12000, 16800, 300, 240}},  // 5 x 7 photo
};

}  // namespace

std::optional<SheetLayout> SheetOfPageSize(int32_t code) {
  for (const Paper& p : kPapers)
    if (p.code == code) return p.sheet;
  return std::nullopt;
}

void SheetImage::AddRow(const pclstream::DecodedRow& row) {
  // byY_ grows to the highest y, not to the number of rows, so one row far down the page would
  // otherwise need a huge index.
  if (row.y >= kMaxRows) {
    ++dropped_;
    return;
  }
  const pclstream::RasterSetup& setup = *row.setup;
  const std::vector<Component> components = Components(setup, row.planes.size());
  StoredRow stored;
  stored.y = row.y;
  stored.rowDpi = RowDpi(setup);
  size_t first = 0;
  // Each component takes planes x rows planes in turn. One that would start past the row's last
  // plane is left out; one cut off midway gets empty planes.
  for (size_t c = 0; c < components.size() && first < row.planes.size(); ++c) {
    ComponentRows rows;
    rows.component = components[c];
    // A component without an x resolution in the setup is taken as having the transfer resolution.
    const bool given = c < setup.components.size() && setup.components[c].xResolution;
    rows.xDpi = given ? setup.components[c].xResolution : stored.rowDpi;
    // At 300 transfers per inch, a component with two sample rows per transfer has 600 rows per
    // inch.
    rows.yDpi = stored.rowDpi * uint32_t(components[c].rows);
    rows.pixels = row.planes[first].size() * 8;
    for (size_t p = 0; p < components[c].PlaneCount(); ++p) {
      if (first + p < row.planes.size())
        rows.planes.emplace_back(row.planes[first + p].begin(), row.planes[first + p].end());
      else
        rows.planes.emplace_back();  // a plane the row lacks counts as zero bits
    }
    first += components[c].PlaneCount();
    stored.components.push_back(std::move(rows));
  }
  rows_.push_back(std::move(stored));
  if (byY_.size() <= row.y) byY_.resize(size_t{row.y} + 1, 0);
  // A second row at the same y takes over the entry. The earlier one stays in rows_ and still
  // counts in Layout, but Line no longer reaches it.
  byY_[row.y] = rows_.size();
}

void SheetImage::Clear() {
  const std::optional<SheetLayout> sheet = sheet_;
  *this = SheetImage{};
  sheet_ = sheet;  // the sheet stays until the stream names another
}

void SheetImage::Layout(uint32_t dpi) {
  xDpi_ = yDpi_ = dpi;
  rowDpi_ = rows_.empty() ? kDefaultDpi : rows_.front().rowDpi;
  double rasterWidth = 0, rasterHeight = 0;  // inches
  for (const StoredRow& r : rows_) {
    rasterHeight = std::max(rasterHeight, double(r.y + 1) / r.rowDpi);
    for (const ComponentRows& c : r.components) {
      // Without a requested dpi, each axis takes its own maximum, so the grid may have different x
      // and y resolutions.
      if (!dpi) xDpi_ = std::max(xDpi_, c.xDpi), yDpi_ = std::max(yDpi_, c.yDpi);
      rasterWidth = std::max(rasterWidth, double(c.pixels) / c.xDpi);
    }
  }
  if (!xDpi_) xDpi_ = yDpi_ = kDefaultDpi;
  if (sheet_) {
    // Letter at 600 dpi gives 20400 x 600 / 2400 = 5100 pixels across and 6600 down; its left
    // margin of 600 units is 0.25 inch.
    width_ = size_t(std::lround(double(sheet_->width) * xDpi_ / kSheetUnits));
    height_ = uint32_t(std::lround(double(sheet_->height) * yDpi_ / kSheetUnits));
    leftInch_ = double(sheet_->left) / kSheetUnits;
    topInch_ = double(sheet_->top) / kSheetUnits;
  } else {
    width_ = size_t(std::lround(rasterWidth * xDpi_));
    height_ = uint32_t(std::lround(rasterHeight * yDpi_));
    leftInch_ = topInch_ = 0;
  }
}

void SheetImage::Line(uint32_t y, uint8_t* out) const {
  std::fill(out, out + 3 * width_, uint8_t(255));
  std::array<std::vector<double>, 6> cover;
  // The grid line's span from the raster's top, in inches.
  const double a = double(y) / yDpi_ - topInch_, b = double(y + 1) / yDpi_ - topInch_;
  // Lines wholly inside the top margin stay white.
  if (b <= 0 || rows_.empty()) return;
  // The range of transfers is rounded outwards, so it can hold rows that only touch the line; the
  // weight test below drops them. With 300 transfers per inch, a 600 dpi line from 61/600 to
  // 62/600 inch looks at transfer 30 alone.
  const int64_t t0 = std::max<int64_t>(0, int64_t(std::floor(a * rowDpi_)));
  const int64_t t1 = std::min<int64_t>(int64_t(byY_.size()), int64_t(std::ceil(b * rowDpi_)));
  std::vector<double> levels;
  bool any = false;
  for (int64_t t = t0; t < t1; ++t) {
    if (byY_[size_t(t)] == 0) continue;
    const StoredRow& row = rows_[byY_[size_t(t)] - 1];
    for (const ComponentRows& comp : row.components) {
      const size_t samples = comp.component.rows;
      const double sampleDpi = double(comp.yDpi);
      std::vector<double>& ink = cover[comp.component.ink];
      // Coverage is allocated only for inks that occur on this line; an empty vector means no ink.
      if (ink.empty()) ink.assign(width_, 0.0);
      for (size_t s = 0; s < samples; ++s) {
        // The sample row's span, and how much of the grid line it fills.
        const double top = double(uint64_t(row.y) * samples + s) / sampleDpi, bottom = top + 1 / sampleDpi;
        // A 600 dpi sample row fills half of a 300 dpi grid line and weighs 0.5; a 300 dpi row
        // spans a whole 600 dpi line and weighs 1.
        const double weight = (std::min(b, bottom) - std::max(a, top)) / (b - a);
        if (weight <= 0) continue;
        // Each pixel's level as its ink share.
        levels.assign(comp.pixels, 0.0);
        bool inked = false;
        const Component& k = comp.component;
        for (size_t x = 0; x < comp.pixels; ++x) {
          uint32_t level = 0;
          for (size_t bit = 0; bit < k.planes; ++bit) {
            // Planes are stored sample row by sample row, lowest bit first. Within a byte the
            // leftmost pixel is the high bit: pixel 10 is mask 0x20 of byte 1. Pixels past a short
            // plane read as zero.
            const std::vector<uint8_t>& plane = comp.planes[s * k.planes + bit];
            if (x / 8 < plane.size() && (plane[x / 8] & (0x80 >> (x % 8)))) level |= 1u << bit;
          }
          if (level) {
            // With four levels, level 2 covers 2/3 of the pixel; codes above the top level count
            // as full.
            levels[x] = std::min(1.0, double(level) / double(k.levels - 1));
            inked = true;
          }
        }
        if (!inked) continue;
        any = true;
        // Each grid pixel takes the ink of the component pixels it overlaps,
        // by the share of its width they cover.
        const double scale = double(comp.xDpi) / xDpi_;  // component pixels per grid pixel
        const double origin = leftInch_ * comp.xDpi;     // the raster's left edge in component pixels
        const size_t x0 = size_t(std::max(0.0, std::floor(leftInch_ * xDpi_)));
        const size_t x1 = std::min(width_, size_t(std::ceil((leftInch_ + double(comp.pixels) / comp.xDpi) * xDpi_)));
        for (size_t gx = x0; gx < x1; ++gx) {
          // The grid pixel's span in component pixels, counted from the raster's left edge.
          const double pa = double(gx) * scale - origin, pb = pa + scale;
          double sum = 0;
          const int64_t p0 = std::max<int64_t>(0, int64_t(std::floor(pa)));
          const int64_t p1 = std::min<int64_t>(int64_t(comp.pixels), int64_t(std::ceil(pb)));
          for (int64_t p = p0; p < p1; ++p)
            sum += levels[size_t(p)] * (std::min(pb, double(p + 1)) - std::max(pa, double(p)));
          // Dividing by scale turns the sum into a mean: at scale 2, one full and one blank pixel
          // give 0.5. At scale 0.5 a grid pixel lies within one component pixel and takes its
          // level unchanged.
          ink[gx] += weight * sum / scale;
        }
      }
    }
  }
  if (!any) return;
  auto at = [&](Ink ink, size_t x) { return cover[ink].empty() ? 0.0 : std::min(1.0, cover[ink][x]); };
  for (size_t x = 0; x < width_; ++x) {
    const double k = at(kBlack, x);
    // Light inks count as half strength: full light cyan over 0.25 cyan gives 0.75.
    const double cyan = std::min(1.0, at(kCyan, x) + at(kLightCyan, x) / 2);
    const double magenta = std::min(1.0, at(kMagenta, x) + at(kLightMagenta, x) / 2);
    // Each ink darkens one channel and black darkens all three. Adding 0.5 rounds to nearest, so
    // half cyan without black gives a red of 128.
    out[3 * x] = uint8_t(255 * (1 - cyan) * (1 - k) + 0.5);
    out[3 * x + 1] = uint8_t(255 * (1 - magenta) * (1 - k) + 0.5);
    out[3 * x + 2] = uint8_t(255 * (1 - at(kYellow, x)) * (1 - k) + 0.5);
  }
}

}  // namespace pclpages
