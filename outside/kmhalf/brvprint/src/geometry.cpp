/*
 * Turns page lengths into device pixels, and dashed or wide lines into simpler shapes. Lengths go
 * through ToPixels, which scales by the axis's resolution or page extent, then clamps; ImageTarget
 * and PenPixels build on it. Dashes cuts a centre line into pieces and WidenPolyline outlines a
 * piece, so cutting comes before widening.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace brvprint {

namespace {

// At 600 dpi, 36 points give 300 pixels. A percentage is of the page's width on X but of its
// height on Y.
double Pixels(const Length& l, Axis axis, const PageGeometry& g) {
  const double dpi = axis == Axis::X ? g.xDpi : g.yDpi;
  switch (l.unit) {
    case Length::Unit::Point: return l.value * dpi / 72.0;
    case Length::Unit::Inch: return l.value * dpi;
    case Length::Unit::Millimetre: return l.value * dpi / 25.4;
    case Length::Unit::Pixel: return l.value;
    case Length::Unit::Percent: return l.value / 100.0 * (axis == Axis::X ? g.width : g.height);
  }
  return 0;
}

// More dashes than this on one line, and it is drawn solid.
constexpr double kMaxDashes = 20000;

}  // namespace

double ToPixels(const Length& l, Axis axis, const PageGeometry& g) {
  // Far beyond any page, but finite and with room for sums.
  return std::clamp(Pixels(l, axis, g), -kFarAway, kFarAway);
}

PointF ToPixels(const PointSpec& p, const PageGeometry& g) {
  return {ToPixels(p.x, Axis::X, g), ToPixels(p.y, Axis::Y, g)};
}

namespace {

int32_t Round(double v) {
  // Clamped first so that the rounded value fits 32 bits.
  v = std::clamp(v, -1e9, 1e9);
  return int32_t(std::lround(v));
}

}  // namespace

RectI ImageTarget(const ImageItem& item, int32_t w, int32_t h, const PageGeometry& g) {
  if (w <= 0 || h <= 0) return {};
  double left = ToPixels(item.at.x, Axis::X, g), top = ToPixels(item.at.y, Axis::Y, g);
  double width = 0, height = 0;
  // With no size given, the position is ignored and the image fitted and centred: 1000 x 500 on a
  // 4800 x 6600 page becomes 4800 x 2400, with top at 2100.
  if (!item.width && !item.height) {
    const double scale = std::min(double(g.width) / w, double(g.height) / h);
    width = w * scale;
    height = h * scale;
    left = (g.width - width) / 2;
    top = (g.height - height) / 2;
  } else {
    width = item.width ? ToPixels(*item.width, Axis::X, g) : 0;
    height = item.height ? ToPixels(*item.height, Axis::Y, g) : 0;
    if (!item.width) width = height * w / h;
    if (!item.height) height = width * h / w;
  }
  return {Round(left), Round(top), Round(left + width), Round(top + height)};
}

// Neighbouring bands share an edge, so they leave no gap: top 10, height 7 and 3 rows give 10, 12,
// 14, 17. The 64-bit product cannot overflow.
int32_t BandEdge(int32_t top, int32_t height, int32_t rows, int32_t r) {
  return top + int32_t(int64_t(r) * height / std::max(rows, 1));
}

RectI Intersect(const RectI& a, const RectI& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

double PenPixels(const PenSpec& pen, const PageGeometry& g) {
  return pen.width ? ToPixels(*pen.width, Axis::X, g) : 1.0;
}

std::vector<double> DashPattern(LineStyle style) {
  switch (style) {
    case LineStyle::Solid: return {};
    case LineStyle::Dash: return {6, 3};
    case LineStyle::Dot: return {1, 2};
    case LineStyle::DashDot: return {6, 2, 1, 2};
  }
  return {};
}

std::vector<std::vector<PointF>> Dashes(const std::vector<PointF>& line, const std::vector<double>& pattern,
                                        double unit) {
  std::vector<std::vector<PointF>> out;
  double length = 0, period = 0;
  for (size_t i = 1; i < line.size(); ++i) length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
  for (double e : pattern) period += e * unit;
  // The order matters: an empty pattern or zero period must stop here, before the division and
  // pattern[0].
  if (pattern.empty() || !(period > 0) || length / period * double(pattern.size()) > kMaxDashes) {
    out.push_back(line);
    return out;
  }
  size_t index = 0;
  double left = pattern[0] * unit;  // of the current dash or gap
  if (!(left > 0)) left = 1e-6;
  bool on = true;
  std::vector<PointF> piece;
  if (!line.empty()) piece.push_back(line[0]);
  // The rest of a dash carries into the next segment, so dashes bend round corners. With {6, 3}
  // and unit 2, a line of 27 gives dashes 0 to 12 and 18 to 27.
  for (size_t i = 1; i < line.size(); ++i) {
    PointF a = line[i - 1];
    const PointF b = line[i];
    double rest = std::hypot(b.x - a.x, b.y - a.y);
    while (rest > 0) {
      const double step = std::min(left, rest);
      const double t = step / rest;
      const PointF p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (on) piece.push_back(p);
      a = p;
      rest -= step;
      left -= step;
      if (left <= 1e-9) {
        if (on && piece.size() > 1) out.push_back(piece);
        piece.clear();
        on = !on;
        index = (index + 1) % pattern.size();
        left = pattern[index] * unit;
        if (on) piece.push_back(a);
      }
    }
  }
  if (on && piece.size() > 1) out.push_back(piece);
  return out;
}

// Each segment gets its own quad, half a width longer at both ends to fill corners: (0,0) to
// (10,0) at width 4 spans x -2 to 12, y -2 to 2. All quads turn the same way, so a winding fill
// keeps overlaps filled.
std::vector<std::vector<PointF>> WidenPolyline(const std::vector<PointF>& line, double width) {
  std::vector<std::vector<PointF>> quads;
  const double half = width / 2;
  for (size_t i = 1; i < line.size(); ++i) {
    const PointF a = line[i - 1], b = line[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length <= 0) continue;
    const double ux = (b.x - a.x) / length * half, uy = (b.y - a.y) / length * half;
    // Along (ux, uy) to the square ends; (-uy, ux) across.
    const PointF s{a.x - ux, a.y - uy}, e{b.x + ux, b.y + uy};
    quads.push_back({{s.x - uy, s.y + ux}, {e.x - uy, e.y + ux}, {e.x + uy, e.y - ux}, {s.x + uy, s.y - ux}});
  }
  return quads;
}

}  // namespace brvprint
