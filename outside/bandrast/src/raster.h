// Shapes as horizontal spans in the page's logical coordinates, cut to a
// window. Pixel (x, y) is inside an area when its centre (x + 0.5, y + 0.5)
// is; an edge through a centre counts the pixel to its right. Every pixel
// of a shape is given once, so exclusive-or operations stay exact.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bandrast.h"
#include "geometry.h"

namespace bandrast {

class SpanSink {
 public:
  virtual ~SpanSink() = default;
  // Pixels x0 .. x1 - 1 of row y; inside the window and never empty.
  virtual void Span(int y, int x0, int x1) = 0;
};

void FillBox(const Box& window, const Box& box, SpanSink& sink);
// The one-pixel frame on the border pixels of a box.
void FrameBox(const Box& window, const Box& box, SpanSink& sink);
// A one-pixel line from (x0, y0) to (x1, y1), the end point excluded.
void Line(const Box& window, int x0, int y0, int x1, int y1, SpanSink& sink);
void Dot(const Box& window, int x, int y, SpanSink& sink);

// Points are read from 4-byte little-endian pairs.
struct PointList {
  const uint8_t* bytes;
  size_t count;
  QZPOINT At(size_t i) const;
};

void Polyline(const Box& window, const PointList& points, bool closed, SpanSink& sink);
// scratch holds `points.count` values.
void FillPolygon(const Box& window, const PointList& points, bool winding, int32_t* scratch, SpanSink& sink);

}  // namespace bandrast
