// A band's piece of a polygon keeps every point inside the band (with a
// margin) and every edge that enters or leaves it. A run of points wholly on
// one side of the band goes, but for its first and last point: the path it
// took and the straight line that replaces it both lie in the half-plane
// beyond the band, so together they wind round no point of the band, and
// every point of the band keeps its winding number under either fill rule.
// The band's clip rectangle then keeps the piece's pixels to the band.
#include "ddi_polygon_pieces.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The band's piece is exact for rows this far beyond its edges as well, so
// a plane at a third of the device resolution or more still sees the same
// rows once points and clip are scaled.
constexpr int kMargin = 3;

struct Band {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// The point's side of the band along one axis: -1 before, 1 after, 0 within.
int Side(const QZPOINT& p, const Band& b, bool vertical) {
  const int32_t v = vertical ? p.y : p.x;
  const int32_t from = vertical ? b.top : b.left, to = vertical ? b.bottom : b.right;
  if (v < from - kMargin) return -1;
  if (v >= to + kMargin) return 1;
  return 0;
}

// The points of the polygon that matter to the band along one axis.
void Keep(const std::vector<QZPOINT>& in, const Band& b, bool vertical, std::vector<QZPOINT>* out) {
  out->clear();
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const int side = Side(in[i], b, vertical);
    // Inside a run, a point whose neighbours lie on its own side goes.
    if (side != 0 && i > 0 && i + 1 < n && Side(in[i - 1], b, vertical) == side &&
        Side(in[i + 1], b, vertical) == side)
      continue;
    out->push_back(in[i]);
  }
}

class Cutter {
 public:
  Cutter(const QZRECT* clip, const PolygonPiece& piece) : clip_(clip), piece_(piece) {}

  bool Cut(const std::vector<QZPOINT>& points, const Band& band, bool vertical) {
    std::vector<QZPOINT> kept;
    Keep(points, band, true, &kept);
    if (!vertical) {
      std::vector<QZPOINT> both;
      Keep(kept, band, false, &both);
      kept.swap(both);
    }
    if (kept.size() <= size_t(kMaxDevicePoints)) return Draw(kept, band);
    // Halve the band's rows, and once it is one row high, its columns.
    Band first = band, second = band;
    if (vertical && band.bottom - band.top > 1) {
      first.bottom = second.top = band.top + (band.bottom - band.top) / 2;
    } else if (band.right - band.left > 1) {
      vertical = false;
      first.right = second.left = band.left + (band.right - band.left) / 2;
    } else {
      return false;
    }
    return Cut(kept, first, vertical) && Cut(kept, second, vertical);
  }

 private:
  bool Draw(const std::vector<QZPOINT>& points, const Band& band) {
    QZRECT r{int16_t(band.left), int16_t(band.top), int16_t(std::min<int32_t>(band.right, 32767)),
             int16_t(std::min<int32_t>(band.bottom, 32767))};
    if (clip_) {
      r.left = std::max(r.left, clip_->left);
      r.top = std::max(r.top, clip_->top);
      r.right = std::min(r.right, clip_->right);
      r.bottom = std::min(r.bottom, clip_->bottom);
    }
    if (r.left >= r.right || r.top >= r.bottom) return true;
    return piece_(points.data(), int(points.size()), &r);
  }

  const QZRECT* clip_;
  const PolygonPiece& piece_;
};

}  // namespace

bool FillPieces(const QZPOINT* points, int count, const QZRECT* clip, const PolygonPiece& piece) {
  if (count <= 0) return true;
  if (count <= kMaxDevicePoints) return piece(points, count, clip);
  Band all{32767, 32767, -32768, -32768};
  for (int i = 0; i < count; ++i) {
    all.left = std::min<int32_t>(all.left, points[i].x);
    all.top = std::min<int32_t>(all.top, points[i].y);
    all.right = std::max<int32_t>(all.right, points[i].x + 1);
    all.bottom = std::max<int32_t>(all.bottom, points[i].y + 1);
  }
  try {
    std::vector<QZPOINT> polygon(points, points + count);
    return Cutter(clip, piece).Cut(polygon, all, true);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool OutlinePieces(const QZPOINT* points, int count, const QZRECT* clip, const PolygonPiece& piece) {
  if (count <= 0) return true;
  try {
    std::vector<QZPOINT> line(points, points + count);
    if (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y) line.push_back(points[0]);
    for (size_t from = 0; from + 1 < line.size(); from += kMaxDevicePoints - 1) {
      const size_t n = std::min<size_t>(kMaxDevicePoints, line.size() - from);
      if (!piece(line.data() + from, int(n), clip)) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
