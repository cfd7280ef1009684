// Pens with width and dashes.
//
// A wide pen is an ellipse of its two widths moved along the path: a pixel
// belongs to the stroke when its centre lies within the ellipse's half
// widths of some point of the path, so ends and joins come out round. The
// path runs through the centres of the pixels the points name. A thin pen
// (both widths 1 or less on the plane) draws the one-pixel lines.
//
// Dashes: lengths alternate dash, gap, starting with a dash, in plane pixels
// along the path's centre line; the pattern starts at the first point and
// runs on across corners (and across the closing side of a polygon). Dashes
// of a wide pen keep round ends; a thin pen's pixel is in a dash when the
// distance at which it starts is. Zero-length dashes draw nothing. In opaque
// mode the gaps are drawn as well, with the background colour: every pixel
// of the stroke is given once, either as dash or as gap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "memory.h"
#include "raster.h"
#include "shape_record.h"

namespace bandrast {

enum class StrokePart : uint8_t { Dashes, Gaps };

class Stroke {
 public:
  Stroke() = default;
  ~Stroke();
  Stroke(const Stroke&) = delete;
  Stroke& operator=(const Stroke&) = delete;

  // Whether the pen needs this class rather than the one-pixel lines.
  static bool Needed(const PenData& pen);

  // The path of the points; false without memory.
  bool Path(const Memory& memory, const PenData& pen, const PointList& points, bool closed);
  // The frame of a rectangle [left, right) x [top, bottom); an inside-frame
  // pen keeps within it.
  bool Frame(const Memory& memory, const PenData& pen, const Box& box);

  void Draw(const Box& window, StrokePart part, SpanSink& sink) const;
  // The columns of row y the stroke paints (dashes, and gaps when opaque
  // counts them), for fills that must leave them alone: writes at most
  // MaxIntervals() pairs [start, end), sorted and apart; answers their count.
  size_t Row(int y, bool withGaps, int32_t* intervals) const;
  size_t MaxIntervals() const { return pieceCount_ + 1; }

 private:
  struct Piece {
    double ax, ay, bx, by;  // centre line, in half-width units
    int top, bottom;        // rows it can touch
    bool dash;
  };
  bool Build(const Memory& memory, const PenData& pen, const double* xs, const double* ys, size_t count,
             bool closed);
  void ThinDraw(const Box& window, StrokePart part, SpanSink& sink) const;
  size_t Intervals(int y, bool dashes, bool gaps, int32_t* out) const;

  Memory memory_;
  Block pieces_;
  Block scratch_;  // row intervals
  size_t pieceCount_ = 0;
  double rx_ = 0.5, ry_ = 0.5;
  // The thin form keeps the points and the pattern.
  const PenData* pen_ = nullptr;
  PointList points_{nullptr, 0};
  bool closed_ = false;
  bool thin_ = false;
  Box frame_;
  bool isFrame_ = false;
};

// A fill's spans less the pixels a wide stroke paints, so the two together
// give every pixel once.
class OutsideStroke : public SpanSink {
 public:
  OutsideStroke(const Stroke& stroke, bool withGaps, SpanSink& out) : stroke_(stroke), gaps_(withGaps), out_(out) {}
  ~OutsideStroke() { Release(memory_, &rows_); }
  OutsideStroke(const OutsideStroke&) = delete;
  OutsideStroke& operator=(const OutsideStroke&) = delete;
  bool Make(const Memory& memory);
  void Span(int y, int x0, int x1) override;

 private:
  const Stroke& stroke_;
  bool gaps_;
  SpanSink& out_;
  Memory memory_;
  Block rows_;
};

}  // namespace bandrast
