/*
 * Turns pen paths into row spans, either as dashes or as gaps. Path or Frame comes first: a wide
 * pen has its sides cut by the dash pattern into pieces, which Intervals intersects with one row
 * at a time, while a thin pen only keeps its points and is walked pixel by pixel at drawing time.
 * Draw then emits spans within a window, and OutsideStroke uses the same row intervals to keep a
 * fill off the stroke. The dash position runs on from side to side, so sides must be walked in
 * path order.
 */
#include "pens.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bandrast {

namespace {

constexpr uint32_t kInsideFrame = 6;
// Handed to Line in place of the band's window, so that pixels outside the band still advance the
// dash distance. Clipping earlier would shift the pattern from band to band.
const Box kEverywhere{-65536, -65536, 65536, 65536};

// Walks the dash pattern along a path's sides.
class Pattern {
 public:
  explicit Pattern(const PenData& pen) : pen_(pen) {
    for (uint16_t i = 0; i < pen.dashCount; ++i) total_ += pen.Dash(i);
    left_ = pen.dashCount ? pen.Dash(0) : 0;
  }
  // No dash list, or one of zero lengths only, counts as solid; the loops below rely on a total
  // above 0 to end.
  bool Solid() const { return total_ == 0; }
  // Whether distance t from the start lies in a dash.
  bool DashAt(double t) const {
    if (Solid()) return true;
    // With lengths 4, 2 and t = 11, the remainder is 5; less the dash of 4 it is 1, which lies in
    // entry 1, a gap.
    double at = std::fmod(t, double(total_));
    for (uint16_t i = 0;; i = uint16_t((i + 1) % pen_.dashCount)) {
      if (at < pen_.Dash(i)) return i % 2 == 0;
      at -= pen_.Dash(i);
    }
  }
  // Cuts a side of the given length at the pattern's changes, in order:
  // emit(from, to, dash).
  template <typename Emit>
  void Side(double length, Emit&& emit) {
    if (Solid()) {
      emit(0.0, length, true);
      return;
    }
    double at = 0;
    while (at < length) {
      // Entries of length zero are passed over here. What is left of an entry carries into the
      // next side: with 4, 2 and a side of 5, the next side opens with 1 more pixel of gap.
      while (left_ <= 0) {
        entry_ = uint16_t((entry_ + 1) % pen_.dashCount);
        left_ = pen_.Dash(entry_);
      }
      const double step = std::min(left_, length - at);
      emit(at, at + step, entry_ % 2 == 0);
      at += step;
      left_ -= step;
    }
  }

 private:
  const PenData& pen_;
  uint64_t total_ = 0;
  uint16_t entry_ = 0;
  double left_ = 0;
};

// The one-pixel lines' pixels, in path order, kept or dropped by the dash
// pattern; the window is applied here so every band sees the same order.
class DashFilter : public SpanSink {
 public:
  DashFilter(const Box& window, const PenData& pen, StrokePart part, SpanSink& out)
      : window_(window), pattern_(pen), dashes_(part == StrokePart::Dashes), out_(out) {}
  void Step(double step) { step_ = step; }
  void Span(int y, int x0, int x1) override {
    for (int x = x0; x < x1; ++x) {
      if (pattern_.DashAt(t_) == dashes_ && y >= window_.top && y < window_.bottom && x >= window_.left &&
          x < window_.right)
        out_.Span(y, x, x + 1);
      // The distance grows for dropped pixels too, as it belongs to the path and not to what is
      // shown.
      t_ += step_;
    }
  }

 private:
  Box window_;
  Pattern pattern_;
  bool dashes_;
  SpanSink& out_;
  double t_ = 0, step_ = 1;
};

void ThinSide(int x0, int y0, int x1, int y1, DashFilter& filter) {
  const int major = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  if (!major) return;
  // Distance along the side per step of the longer axis: from (0,0) to (4,3) the length is 5 over
  // 4 steps, so 1.25 each.
  filter.Step(std::hypot(double(x1 - x0), double(y1 - y0)) / major);
  Line(kEverywhere, x0, y0, x1, y1, filter);
}

}  // namespace

Stroke::~Stroke() {
  Release(memory_, &pieces_);
  Release(memory_, &scratch_);
}

// Style 5 draws no stroke. A pen at most one pixel wide needs this class only for a pattern that
// is not solid.
bool Stroke::Needed(const PenData& pen) {
  if (!pen.present || pen.style == 5) return false;
  if (pen.widthX > 1 || pen.widthY > 1) return true;
  return !Pattern(pen).Solid();
}

// The pen is kept by address, so it must outlive the stroke. A thin pen or an empty path succeeds
// without allocating.
bool Stroke::Path(const Memory& memory, const PenData& pen, const PointList& points, bool closed) {
  pen_ = &pen;
  points_ = points;
  closed_ = closed;
  thin_ = pen.widthX <= 1 && pen.widthY <= 1;
  if (thin_ || !points.count) return true;
  ScopedBlock coordinates(memory);
  if (!coordinates.Allocate(uint32_t(points.count * 2 * sizeof(double)))) return false;
  auto* xs = reinterpret_cast<double*>(coordinates.Data());
  double* ys = xs + points.count;
  for (size_t i = 0; i < points.count; ++i) {
    // Half a pixel moves the path from the pixel's corner to its centre.
    xs[i] = points.At(i).x + 0.5;
    ys[i] = points.At(i).y + 0.5;
  }
  return Build(memory, pen, xs, ys, points.count, closed);
}

bool Stroke::Frame(const Memory& memory, const PenData& pen, const Box& box) {
  pen_ = &pen;
  frame_ = box;
  isFrame_ = true;
  thin_ = pen.widthX <= 1 && pen.widthY <= 1;
  if (thin_ || box.Empty()) return true;
  const double rx = std::max<int>(pen.widthX, 1) / 2.0, ry = std::max<int>(pen.widthY, 1) / 2.0;
  const bool inside = pen.style == kInsideFrame;
  // For a box from 10 to 20 and a pen 4 wide, an inside frame runs its centre line from 12 to 18;
  // any other runs from 10.5 to 19.5, the centres of the edge pixels.
  double l = inside ? box.left + rx : box.left + 0.5, r = inside ? box.right - rx : box.right - 0.5;
  double t = inside ? box.top + ry : box.top + 0.5, b = inside ? box.bottom - ry : box.bottom - 0.5;
  // A pen wider than the box would cross its own sides over, so both fall together on the middle.
  if (l > r) l = r = (box.left + box.right) / 2.0;
  if (t > b) t = b = (box.top + box.bottom) / 2.0;
  const double xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
  return Build(memory, pen, xs, ys, 4, true);
}

bool Stroke::Build(const Memory& memory, const PenData& pen, const double* xs, const double* ys, size_t count,
                   bool closed) {
  memory_ = memory;
  rx_ = std::max<int>(pen.widthX, 1) / 2.0;
  ry_ = std::max<int>(pen.widthY, 1) / 2.0;
  // Two points give one side even when closed, so the line isn't walked back over itself. The
  // count must be at least 1, or the subtraction wraps.
  const size_t sides = closed && count > 2 ? count : count - 1;
  // Twice over the path: counting the pieces, then making them.
  Piece* out = nullptr;
  size_t made = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass begins with a fresh pattern, so the second makes just as many pieces as the first
    // counted.
    Pattern pattern(pen);
    made = 0;
    auto add = [&](double ax, double ay, double bx, double by, bool dash) {
      if (out) {
        Piece& p = out[made];
        // Dividing by the half widths makes the pen's ellipse a circle of radius 1, which keeps
        // the row arithmetic simple.
        p = Piece{ax / rx_, ay / ry_, bx / rx_, by / ry_, 0, 0, dash};
        // Rows whose centres the pen can reach: a level side at 10.5 with half height 1.5 gives
        // top 9 and bottom 12, so rows 9, 10 and 11.
        p.top = int(std::ceil(std::min(ay, by) - ry_ - 0.5));
        p.bottom = int(std::floor(std::max(ay, by) + ry_ - 0.5)) + 1;
      }
      ++made;
    };
    // A single point becomes a piece without length, a dot of the pen's shape, whatever the dash
    // pattern.
    if (sides == 0) add(xs[0], ys[0], xs[0], ys[0], true);
    for (size_t i = 0; i < sides; ++i) {
      const size_t j = (i + 1) % count;
      const double dx = xs[j] - xs[i], dy = ys[j] - ys[i], length = std::hypot(dx, dy);
      // A repeated point would divide by zero below; it is skipped and leaves the pattern where it
      // was.
      if (length == 0) continue;
      pattern.Side(length, [&](double from, double to, bool dash) {
        if (to > from)
          add(xs[i] + dx * from / length, ys[i] + dy * from / length, xs[i] + dx * to / length,
              ys[i] + dy * to / length, dash);
      });
    }
    if (pass == 0) {
      const uint64_t bytes = uint64_t(made) * sizeof(Piece);
      const uint64_t rows = (uint64_t(made) + 1) * 4 * sizeof(int32_t) * 2;
      if (!made) return true;
      if (bytes > 0x7FFFFFFF || rows > 0x7FFFFFFF || !Allocate(memory, uint32_t(bytes), &pieces_) ||
          !Allocate(memory, uint32_t(rows), &scratch_))
        return false;
      out = reinterpret_cast<Piece*>(pieces_.data);
    }
  }
  pieceCount_ = made;
  return true;
}

// Each piece is a bar with round ends, a convex shape, so a row meets it in one interval from the
// smallest to the largest column found. Writes sorted, separate pairs and answers their count.
size_t Stroke::Intervals(int y, bool dashes, bool gaps, int32_t* out) const {
  const auto* pieces = reinterpret_cast<const Piece*>(pieces_.data);
  auto* pairs = reinterpret_cast<std::pair<int32_t, int32_t>*>(out);
  size_t n = 0;
  const double Y = (y + 0.5) / ry_;
  for (size_t k = 0; k < pieceCount_; ++k) {
    const Piece& p = pieces[k];
    if (y < p.top || y >= p.bottom || !(p.dash ? dashes : gaps)) continue;
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& [cx, cy] : {std::pair{p.ax, p.ay}, std::pair{p.bx, p.by}}) {
      const double d = Y - cy;
      if (std::abs(d) <= 1) {
        // Half the chord the row cuts from the unit circle at this end point.
        const double h = std::sqrt(1 - d * d);
        lo = std::min(lo, cx - h), hi = std::max(hi, cx + h);
      }
    }
    const double dx = p.bx - p.ax, dy = p.by - p.ay, l2 = dx * dx + dy * dy;
    if (l2 > 0) {
      const double l = std::sqrt(l2), off = Y - p.ay;
      double a = -INFINITY, b = INFINITY;
      // Within one half width of the side's line ...
      if (dy != 0) {
        // The two columns where the row crosses the bar's long edges, one half width either side
        // of the centre line.
        double u = p.ax + (off * dx - l) / dy, v = p.ax + (off * dx + l) / dy;
        if (u > v) std::swap(u, v);
        a = std::max(a, u), b = std::min(b, v);
      } else if (std::abs(off) > 1) {
        b = -INFINITY;
      }
      // ... and level with the side.
      if (dx != 0) {
        // The columns where the row crosses the lines square to the side at its two ends.
        double u = p.ax - off * dy / dx, v = p.ax + (l2 - off * dy) / dx;
        if (u > v) std::swap(u, v);
        a = std::max(a, u), b = std::min(b, v);
      } else if (off * dy < 0 || off * dy > l2) {
        b = -INFINITY;
      }
      if (a <= b) lo = std::min(lo, a), hi = std::max(hi, b);
    }
    if (lo > hi) continue;
    // A pixel counts when its centre is covered: an interval from 2.2 to 5.7 gives first 2 and
    // last 5, stored as [2, 6).
    const double first = std::ceil(lo * rx_ - 0.5), last = std::floor(hi * rx_ - 0.5);
    if (first > last) continue;
    pairs[n++] = {int32_t(std::max(first, -65536.0)), int32_t(std::min(last, 65536.0)) + 1};
  }
  std::sort(pairs, pairs + n);
  size_t merged = 0;
  for (size_t k = 0; k < n; ++k) {
    // Touching pairs join as well: [2, 5) and [5, 8) become [2, 8).
    if (merged && pairs[k].first <= pairs[merged - 1].second)
      pairs[merged - 1].second = std::max(pairs[merged - 1].second, pairs[k].second);
    else
      pairs[merged++] = pairs[k];
  }
  return merged;
}

// A thin stroke answers no columns, so a fill passed through OutsideStroke is not cut for it.
size_t Stroke::Row(int y, bool withGaps, int32_t* intervals) const {
  if (thin_ || !pieceCount_) return 0;
  return Intervals(y, true, withGaps, intervals);
}

void Stroke::ThinDraw(const Box& window, StrokePart part, SpanSink& sink) const {
  DashFilter filter(window, *pen_, part, sink);
  if (isFrame_) {
    const Box& b = frame_;
    if (b.Empty()) return;
    // A frame one pixel wide or high would go over the same pixels twice; it is drawn as one line
    // with its last pixel added, which also covers a single-pixel box.
    if (b.right - b.left == 1 || b.bottom - b.top == 1) {
      ThinSide(b.left, b.top, b.right - 1, b.bottom - 1, filter);
      filter.Span(b.bottom - 1, b.right - 1, b.right);
      return;
    }
    const int xs[4] = {b.left, b.right - 1, b.right - 1, b.left}, ys[4] = {b.top, b.top, b.bottom - 1, b.bottom - 1};
    for (int i = 0; i < 4; ++i) ThinSide(xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], filter);
    return;
  }
  if (!points_.count) return;
  for (size_t i = 0; i + 1 < points_.count; ++i) {
    const QZPOINT a = points_.At(i), b = points_.At(i + 1);
    ThinSide(a.x, a.y, b.x, b.y, filter);
  }
  const QZPOINT last = points_.At(points_.count - 1), first = points_.At(0);
  if (closed_ && points_.count > 2) {
    ThinSide(last.x, last.y, first.x, first.y, filter);
  } else {
    // An open path adds its last point itself, still through the dash filter. A path of one point
    // draws just this pixel.
    filter.Span(last.y, last.x, last.x + 1);
  }
}

void Stroke::Draw(const Box& window, StrokePart part, SpanSink& sink) const {
  if (thin_) {
    ThinDraw(window, part, sink);
    return;
  }
  if (!pieceCount_) return;
  const auto* pieces = reinterpret_cast<const Piece*>(pieces_.data);
  int top = 65536, bottom = -65536;
  for (size_t k = 0; k < pieceCount_; ++k) top = std::min(top, pieces[k].top), bottom = std::max(bottom, pieces[k].bottom);
  auto* dashes = reinterpret_cast<int32_t*>(scratch_.data);
  // The gap list begins after room for pieceCount_ + 1 dash pairs: with 3 pieces, at integer 8.
  int32_t* gaps = dashes + (pieceCount_ + 1) * 2;
  auto emit = [&](int y, int32_t a, int32_t b) {
    a = std::max(a, int32_t(window.left)), b = std::min(b, int32_t(window.right));
    if (a < b) sink.Span(y, a, b);
  };
  for (int y = std::max(top, window.top); y < std::min(bottom, window.bottom); ++y) {
    const size_t nd = Intervals(y, true, false, dashes);
    if (part == StrokePart::Dashes) {
      for (size_t k = 0; k < nd; ++k) emit(y, dashes[2 * k], dashes[2 * k + 1]);
      continue;
    }
    // Gaps less dashes.
    const size_t ng = Intervals(y, false, true, gaps);
    size_t d = 0;
    for (size_t k = 0; k < ng; ++k) {
      int32_t a = gaps[2 * k];
      const int32_t b = gaps[2 * k + 1];
      while (d < nd && dashes[2 * d + 1] <= a) ++d;
      // The round ends of dashes reach into gaps, and the dash wins: gap [0, 10) with dashes [2,
      // 4) and [6, 12) gives [0, 2) and [4, 6); the rest is empty and emit drops it.
      for (size_t e = d; e < nd && dashes[2 * e] < b && a < b; ++e) {
        emit(y, a, std::min(b, dashes[2 * e]));
        a = std::max(a, dashes[2 * e + 1]);
      }
      emit(y, a, b);
    }
  }
}

// Needs a stroke already built, since its piece count sizes the row buffer, and must succeed
// before the first Span.
bool OutsideStroke::Make(const Memory& memory) {
  memory_ = memory;
  return Allocate(memory, uint32_t(stroke_.MaxIntervals() * 2 * sizeof(int32_t)), &rows_);
}

// Passes on what lies between the stroke's intervals: a span [0, 20) with the stroke on [5, 8)
// goes out as [0, 5) and [8, 20).
void OutsideStroke::Span(int y, int x0, int x1) {
  auto* rows = reinterpret_cast<int32_t*>(rows_.data);
  const size_t n = stroke_.Row(y, gaps_, rows);
  for (size_t k = 0; k < n && x0 < x1; ++k) {
    if (rows[2 * k + 1] <= x0) continue;
    if (rows[2 * k] >= x1) break;
    if (rows[2 * k] > x0) out_.Span(y, x0, rows[2 * k]);
    x0 = rows[2 * k + 1];
  }
  if (x0 < x1) out_.Span(y, x0, x1);
}

}  // namespace bandrast
