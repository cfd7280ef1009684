/*
 * Turns boxes, lines, polylines and polygons into horizontal runs of pixels and hands each run to
 * a SpanSink. FillBox cuts its box to the window once, while the other shapes work out their own
 * rows and let ClippedSpan trim or drop each run. Polyline is built from Line and Dot and relies
 * on Line leaving out its end point. No state outlives a call: FillPolygon sorts its edge
 * crossings in scratch memory that the caller supplies.
 */
#include "raster.h"

#include <algorithm>
#include <cstdlib>

#include "bytes.h"

namespace bandrast {

namespace {

void ClippedSpan(const Box& window, int y, int x0, int x1, SpanSink& sink) {
  if (y < window.top || y >= window.bottom) return;
  x0 = std::max(x0, window.left);
  x1 = std::min(x1, window.right);
  if (x0 < x1) sink.Span(y, x0, x1);
}

// Integer division truncates toward zero, so a negative inexact quotient is one too high: -7 / 2
// gives -3 and is lowered to -4.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

// The index is not checked here, so callers keep i below count.
QZPOINT PointList::At(size_t i) const { return QZPOINT{ReadI16(bytes + 4 * i), ReadI16(bytes + 4 * i + 2)}; }

void FillBox(const Box& window, const Box& box, SpanSink& sink) {
  const Box b = Intersect(window, box);
  if (b.Empty()) return;
  for (int y = b.top; y < b.bottom; ++y) sink.Span(y, b.left, b.right);
}

// The side loop leaves out the top and bottom rows, so corners are not given twice: a 3 by 3 box
// yields 3 + 3 + 2 = 8 pixels.
void FrameBox(const Box& window, const Box& box, SpanSink& sink) {
  if (box.Empty()) return;
  ClippedSpan(window, box.top, box.left, box.right, sink);
  if (box.bottom - 1 > box.top) ClippedSpan(window, box.bottom - 1, box.left, box.right, sink);
  for (int y = box.top + 1; y < box.bottom - 1; ++y) {
    ClippedSpan(window, y, box.left, box.left + 1, sink);
    if (box.right - 1 > box.left) ClippedSpan(window, y, box.right - 1, box.right, sink);
  }
}

void Dot(const Box& window, int x, int y, SpanSink& sink) { ClippedSpan(window, y, x, x + 1, sink); }

void Line(const Box& window, int x0, int y0, int x1, int y1, SpanSink& sink) {
  // Skip a line that cannot touch the window.
  if (std::max(x0, x1) < window.left || std::min(x0, x1) >= window.right || std::max(y0, y1) < window.top ||
      std::min(y0, y1) >= window.bottom)
    return;
  const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Along the major axis, the minor coordinate is rounded half up.
  if (dx >= dy) {
    for (int64_t i = 0; i < dx; ++i) {
      // From (0, 0) to (4, 2) this gives y = 0, 1, 1, 2. Ties round away from the start point, so
      // the same line drawn backwards can take other pixels. Equal end points give dx = 0 and the
      // loop never divides.
      const int y = y0 + sy * int((2 * i * dy + dx) / (2 * dx));
      const int x = x0 + sx * int(i);
      ClippedSpan(window, y, x, x + 1, sink);
    }
  } else {
    for (int64_t i = 0; i < dy; ++i) {
      const int x = x0 + sx * int((2 * i * dx + dy) / (2 * dy));
      const int y = y0 + sy * int(i);
      ClippedSpan(window, y, x, x + 1, sink);
    }
  }
}

void Polyline(const Box& window, const PointList& points, bool closed, SpanSink& sink) {
  if (points.count == 0) return;
  for (size_t i = 0; i + 1 < points.count; ++i) {
    const QZPOINT a = points.At(i), b = points.At(i + 1);
    Line(window, a.x, a.y, b.x, b.y, sink);
  }
  const QZPOINT last = points.At(points.count - 1), first = points.At(0);
  // The closing line stops short of the first point, which is already drawn. With two points it
  // would only retrace the segment, so the last point gets a dot instead.
  if (closed && points.count > 2) Line(window, last.x, last.y, first.x, first.y, sink);
  else Dot(window, last.x, last.y, sink);
}

void FillPolygon(const Box& window, const PointList& points, bool winding, int32_t* scratch, SpanSink& sink) {
  const size_t n = points.count;
  if (n < 3) return;
  int minY = 32767, maxY = -32768;
  for (size_t i = 0; i < n; ++i) {
    minY = std::min<int>(minY, points.At(i).y);
    maxY = std::max<int>(maxY, points.At(i).y);
  }
  // Row maxY is left out because its centre lies below every vertex.
  const int top = std::max(minY, window.top), bottom = std::min(maxY, window.bottom);
  for (int y = top; y < bottom; ++y) {
    size_t crossings = 0;
    for (size_t i = 0; i < n; ++i) {
      QZPOINT a = points.At(i), b = points.At((i + 1) % n);
      if (a.y == b.y) continue;
      int dir = 1;
      if (a.y > b.y) {
        std::swap(a, b);
        dir = 0;
      }
      // The row's centre line 2y + 1 (in half pixels) crosses edges with
      // 2 a.y <= 2y + 1 < 2 b.y.
      if (2 * y + 1 < 2 * a.y || 2 * y + 1 >= 2 * b.y) continue;
      const int64_t dyE = b.y - a.y;
      // x at the centre line times 2 dyE, less dyE: the first pixel whose
      // centre lies at or right of the crossing is ceil of that / 2 dyE.
      const int64_t num = int64_t(2 * y + 1 - 2 * a.y) * (b.x - a.x) + int64_t(2) * a.x * dyE - dyE;
      // Edge (0, 0) to (4, 2) at row 0: num = 1 * 4 + 0 - 2 = 2, and ceil(2 / 4) = 1, the pixel
      // right of the crossing at x = 1.0.
      const int64_t first = CeilDiv(num, 2 * dyE);
      // The direction sits in the lowest bit, so sorting orders by x first. An edge adds at most
      // one entry per row, which bounds scratch by the point count.
      scratch[crossings++] = int32_t(first * 2 + dir);
    }
    std::sort(scratch, scratch + crossings);
    int wind = 0;
    for (size_t k = 0; k + 1 < crossings; ++k) {
      const int32_t v = scratch[k];
      // Flooring also recovers a negative x: -3 packs to -5, and -5 / 2 floors to -3.
      const int x = int(FloorDiv(v, 2));
      const bool up = (v & 1) != 0;
      bool inside;
      if (winding) {
        wind += up ? 1 : -1;
        inside = wind != 0;
      } else {
        inside = (k % 2) == 0;
      }
      const int next = int(FloorDiv(scratch[k + 1], 2));
      if (inside && next > x) ClippedSpan(window, y, x, next, sink);
    }
  }
}

}  // namespace bandrast
