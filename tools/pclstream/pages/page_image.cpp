#include "page_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pclpages {
namespace {

size_t BitsOfLevels(uint32_t levels) {
  size_t bits = 1;
  while (bits < 8 && (uint32_t{1} << bits) < levels) ++bits;
  return bits;
}

// Inks in the order the setup sends them.
std::vector<Ink> InkOrder(const pclstream::RasterSetup& setup, size_t planeCount) {
  size_t count = setup.components.size();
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
    const size_t p = firstPlane + sample * component.planes + b;
    if (p >= row.planes.size() || x / 8 >= row.planes[p].size()) continue;
    if (row.planes[p][x / 8] & (0x80 >> (x % 8))) level |= 1u << b;
  }
  return level;
}

void PageImage::AddRow(const pclstream::DecodedRow& row) {
  if (row.y >= kMaxHeight) {
    ++dropped_;
    return;
  }
  const std::vector<Component> components = Components(*row.setup, row.planes.size());
  // Pixels of each component, and the line width: the widest component.
  size_t lineWidth = 0, first = 0;
  std::vector<size_t> pixels(components.size(), 0), firstPlane(components.size(), 0);
  for (size_t c = 0; c < components.size(); ++c) {
    firstPlane[c] = first;
    if (first < row.planes.size()) pixels[c] = row.planes[first].size() * 8;
    lineWidth = std::max(lineWidth, pixels[c]);
    first += components[c].PlaneCount();
  }
  PageLine line;
  line.y = row.y;
  line.rgb.assign(lineWidth * 3, 0);
  for (size_t x = 0; x < lineWidth; ++x) {
    std::array<double, 6> cover{};
    for (size_t c = 0; c < components.size(); ++c) {
      if (pixels[c] == 0) continue;
      const size_t cx = x * pixels[c] / lineWidth;
      // A line per transfer: the darkest of the component's sample rows.
      uint32_t level = 0;
      for (size_t s = 0; s < components[c].rows; ++s)
        level = std::max(level, Level(row, components[c], firstPlane[c], cx, s));
      cover[components[c].ink] = std::min(1.0, double(level) / double(components[c].levels - 1));
    }
    const double k = cover[kBlack];
    const double cyan = std::min(1.0, cover[kCyan] + cover[kLightCyan] / 2);
    const double magenta = std::min(1.0, cover[kMagenta] + cover[kLightMagenta] / 2);
    line.rgb[3 * x] = static_cast<uint8_t>(255 * (1 - cyan) * (1 - k) + 0.5);
    line.rgb[3 * x + 1] = static_cast<uint8_t>(255 * (1 - magenta) * (1 - k) + 0.5);
    line.rgb[3 * x + 2] = static_cast<uint8_t>(255 * (1 - cover[kYellow]) * (1 - k) + 0.5);
  }
  width_ = std::max(width_, lineWidth);
  height_ = std::max(height_, row.y + 1);
  if (byY_.size() <= row.y) byY_.resize(size_t{row.y} + 1, 0);
  lines_.push_back(std::move(line));
  byY_[row.y] = lines_.size();
}

void PageImage::Clear() { *this = PageImage{}; }

void PageImage::Line(uint32_t y, uint8_t* out) const {
  std::memset(out, 255, width_ * 3);
  if (y >= byY_.size() || byY_[y] == 0) return;
  const PageLine& line = lines_[byY_[y] - 1];
  const size_t w = line.rgb.size() / 3;
  if (w == 0) return;
  for (size_t x = 0; x < width_; ++x) std::memcpy(out + 3 * x, line.rgb.data() + 3 * (x * w / width_), 3);
}

}  // namespace pclpages
