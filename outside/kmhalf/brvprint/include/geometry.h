// Device-pixel geometry of a page: lengths of the description resolved at
// the page's resolution, image placement, and the outlines of wide pens,
// which the kernel-mode half turns into filled areas as the graphics engine
// does for geometric pens.
#pragma once

#include <cstdint>
#include <vector>

#include "description.h"

namespace brvprint {

// The drawing surface: the printable area at the device resolution, origin
// at its top-left corner.
struct PageGeometry {
  uint16_t xDpi = 300;
  uint16_t yDpi = 300;
  int32_t width = 0;
  int32_t height = 0;
};

struct PointF {
  double x = 0, y = 0;
};

struct RectI {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
};

enum class Axis { X, Y };

// Device pixels along an axis; percentages are of the printable extent.
// Lengths beyond kFarAway pixels count as kFarAway.
inline constexpr double kFarAway = 1e8;
double ToPixels(const Length& l, Axis axis, const PageGeometry& g);
PointF ToPixels(const PointSpec& p, const PageGeometry& g);

// Where an image of w x h pixels lands: its own rectangle, or (none given)
// the largest rectangle of its proportions centred in the printable area.
RectI ImageTarget(const ImageItem& item, int32_t w, int32_t h, const PageGeometry& g);

// Destination rows of source rows [r0, r1) of an image of `rows` rows drawn
// from `top` over `height` pixels; consecutive bands meet exactly.
int32_t BandEdge(int32_t top, int32_t height, int32_t rows, int32_t r);

RectI Intersect(const RectI& a, const RectI& b);

// A pen's width in pixels; 1 for a pen without width.
double PenPixels(const PenSpec& pen, const PageGeometry& g);

// Pens up to this width go as cosmetic lines; wider ones as filled outlines.
inline constexpr double kCosmeticWidth = 1.5;

// The dash pattern of a style in pen widths (dash, gap, ...); empty for solid.
std::vector<double> DashPattern(LineStyle style);

// A polyline cut into its dashes: pieces of the pattern scaled by `unit`; a
// line that would have tens of thousands of dashes stays whole.
std::vector<std::vector<PointF>> Dashes(const std::vector<PointF>& line, const std::vector<double>& pattern,
                                        double unit);

// The quadrilaterals covering each segment of a polyline at a width, with
// square ends so that joints are covered; all turn the same way, so a
// winding fill unites them.
std::vector<std::vector<PointF>> WidenPolyline(const std::vector<PointF>& line, double width);

}  // namespace brvprint
