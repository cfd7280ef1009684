#include <cstdlib>
#include <utility>

#include <csmemblk.h>

#include "ddi_clip16.h"
#include "ddi_packet_format.h"
#include "ddi_subblocks.h"

namespace {

constexpr int32_t kMin = -32768;
constexpr int32_t kMax = 32767;

bool Inside(const POINTL& p) { return p.x >= kMin && p.x <= kMax && p.y >= kMin && p.y <= kMax; }

QZPOINT Clamp(const POINTL& p) { return QZPOINT{Safe32to16(p.x), Safe32to16(p.y)}; }

// The crossing coordinates always lie on the border, so they fit 16 bits.
QZPOINT Exact(const POINTL& p) { return Clamp(p); }

int Sign(__int128 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// MulDiv in 64 bits (any 32-bit ends): a * b / c rounded half away from
// zero, -1 for c 0.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  __int128 p = __int128(a) * b;
  bool negative = (p < 0) != (c < 0);
  __int128 ap = p < 0 ? -p : p, ac = c < 0 ? -__int128(c) : __int128(c);
  __int128 q = (ap + ac / 2) / ac;
  return int64_t(negative ? -q : q);
}

// A crossing on the border: the coordinate along the border stays within it
// for a segment that meets the edge.
int32_t Along(int64_t v) { return v < kMin ? kMin : v > kMax ? kMax : int32_t(v); }

bool Meets(const LINESEG& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  LINESEG edge{{x0, y0}, {x1, y1}};
  return DoesIntersect(&s, &edge) != 0;
}

// The corners where a segment that misses the square bends once its points
// are pressed onto the border, in order from its start (at most two fit the
// room left; one is all a straight segment can need). Where the segment
// crosses an extended border line it is outside the square, so its pressed
// point there is a corner. Without the bend the pressed ends alone would
// cut across the square: a segment beyond the bottom-right corner, from the
// top-right region to the bottom-left one, would cut away half of it.
int CornersPassed(const POINTL& a, const POINTL& b, QZPOINT* out) {
  struct Crossing {
    double t;
    QZPOINT corner;
  } found[4];
  int n = 0;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  // Off the square, a coordinate below 0 is below kMin and one above is
  // above kMax.
  for (int32_t x : {kMin, kMax}) {
    if ((a.x < x) == (b.x < x) || dx == 0) continue;
    const double t = (double(x) - a.x) / dx;
    found[n++] = {t, Clamp(POINTL{x, a.y + dy * t < 0 ? kMin : kMax})};
  }
  for (int32_t y : {kMin, kMax}) {
    if ((a.y < y) == (b.y < y) || dy == 0) continue;
    const double t = (double(y) - a.y) / dy;
    found[n++] = {t, Clamp(POINTL{a.x + dx * t < 0 ? kMin : kMax, y})};
  }
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && found[j].t < found[j - 1].t; --j) std::swap(found[j], found[j - 1]);
  const QZPOINT first = Clamp(a), last = Clamp(b);
  auto same = [](QZPOINT p, QZPOINT q) { return p.x == q.x && p.y == q.y; };
  int corners = 0;
  QZPOINT previous = first;
  for (int i = 0; i < n && corners < 2; ++i) {
    if (same(found[i].corner, previous) || same(found[i].corner, last)) continue;
    previous = out[corners++] = found[i].corner;
  }
  return corners;
}

}  // namespace

int Round28_4to32(int v) {
  int q = v / 16;
  int r = v % 16;
  if (r >= 8) return q + 1;
  if (r <= -8) return q - 1;
  return q;
}

int DirectionTo(const POINTL* p0, const POINTL* p1, const POINTL* p2) {
  __int128 v = __int128(int64_t(p2->y) - p0->y) * (int64_t(p1->x) - p0->x) -
               __int128(int64_t(p1->y) - p0->y) * (int64_t(p2->x) - p0->x);
  return Sign(v);
}

int DoesIntersect(const LINESEG* s, const LINESEG* t) {
  auto lo = [](int32_t a, int32_t b) { return a < b ? a : b; };
  auto hi = [](int32_t a, int32_t b) { return a > b ? a : b; };
  if (hi(s->start.x, s->end.x) < lo(t->start.x, t->end.x) || hi(t->start.x, t->end.x) < lo(s->start.x, s->end.x) ||
      hi(s->start.y, s->end.y) < lo(t->start.y, t->end.y) || hi(t->start.y, t->end.y) < lo(s->start.y, s->end.y))
    return 0;
  int d1 = DirectionTo(&t->start, &t->end, &s->start);
  int d2 = DirectionTo(&t->start, &t->end, &s->end);
  int d3 = DirectionTo(&s->start, &s->end, &t->start);
  int d4 = DirectionTo(&s->start, &s->end, &t->end);
  if (d1 == 0 || d2 == 0 || d3 == 0 || d4 == 0) return 1;
  return (d1 != d2 && d3 != d4) ? 1 : 0;
}

int FindIntersections(const LINESEG* seg, POINTL* out) {
  int32_t x0 = seg->start.x, y0 = seg->start.y, x1 = seg->end.x, y1 = seg->end.y;
  if (x0 == x1 && (x0 == kMin || x0 == kMax)) {
    if (Meets(*seg, kMin, kMin, kMax, kMin)) {
      out[0] = {x0, kMin};
      return 1;
    }
    if (Meets(*seg, kMin, kMax, kMax, kMax)) {
      out[0] = {x0, kMax};
      return 1;
    }
    return 0;
  }
  if (y0 == y1 && (y0 == kMin || y0 == kMax)) {
    if (Meets(*seg, kMin, kMin, kMin, kMax)) {
      out[0] = {kMin, y0};
      return 1;
    }
    if (Meets(*seg, kMax, kMin, kMax, kMax)) {
      out[0] = {kMax, y0};
      return 1;
    }
    return 0;
  }
  int n = 0;
  bool topLeft = false, topRight = false, bottomLeft = false, bottomRight = false;
  if (Meets(*seg, kMin, kMin, kMax, kMin)) {
    POINTL p{Along(x0 + MulDiv64(int64_t(kMin) - y0, int64_t(x1) - x0, int64_t(y1) - y0)), kMin};
    topLeft = p.x == kMin;
    topRight = p.x == kMax;
    out[n++] = p;
  }
  if (n < 2 && !topLeft && Meets(*seg, kMin, kMin, kMin, kMax)) {
    POINTL p{kMin, Along(y0 + MulDiv64(int64_t(kMin) - x0, int64_t(y1) - y0, int64_t(x1) - x0))};
    topLeft = topLeft || p.y == kMin;
    bottomLeft = p.y == kMax;
    out[n++] = p;
  }
  if (n < 2 && !topRight && Meets(*seg, kMax, kMin, kMax, kMax)) {
    POINTL p{kMax, Along(y0 + MulDiv64(int64_t(kMax) - x0, int64_t(y1) - y0, int64_t(x1) - x0))};
    topRight = topRight || p.y == kMin;
    bottomRight = p.y == kMax;
    out[n++] = p;
  }
  if (n < 2 && !bottomLeft && !bottomRight && Meets(*seg, kMin, kMax, kMax, kMax)) {
    out[n++] = POINTL{Along(x0 + MulDiv64(int64_t(kMax) - y0, int64_t(x1) - x0, int64_t(y1) - y0)), kMax};
  }
  if (n == 2) {
    int64_t dx0 = std::llabs(int64_t(out[0].x) - x0), dx1 = std::llabs(int64_t(out[1].x) - x0);
    int64_t dy0 = std::llabs(int64_t(out[0].y) - y0), dy1 = std::llabs(int64_t(out[1].y) - y0);
    if (dx1 < dx0 || (dx1 == dx0 && dy1 < dy0)) {
      POINTL t = out[0];
      out[0] = out[1];
      out[1] = t;
    }
  }
  return n;
}

void ClipLineSegment32To16(const POINTL* a, const POINTL* b, QZPOINT* out, int* count) {
  bool ain = Inside(*a), bin = Inside(*b);
  if (ain && bin) {
    out[0] = Clamp(*a);
    out[1] = Clamp(*b);
    *count = 2;
    return;
  }
  LINESEG seg{*a, *b};
  POINTL cross[2];
  int k = FindIntersections(&seg, cross);
  if (ain != bin) {
    // One end inside: the segment crosses; without a found crossing the
    // clamped outside end stands in for it.
    QZPOINT mid = k ? Exact(cross[0]) : Clamp(ain ? *b : *a);
    out[0] = Clamp(*a);
    out[1] = mid;
    out[2] = Clamp(*b);
    *count = 3;
    return;
  }
  out[0] = Clamp(*a);
  for (int i = 0; i < k; ++i) out[1 + i] = Exact(cross[i]);
  if (k == 0) k = CornersPassed(*a, *b, out + 1);
  out[1 + k] = Clamp(*b);
  *count = k + 2;
}

void ClipLineSegment28_4To16(const POINTFIX* a, const POINTFIX* b, QZPOINT* out, int* count) {
  POINTL ra{Round28_4to32(a->x), Round28_4to32(a->y)};
  POINTL rb{Round28_4to32(b->x), Round28_4to32(b->y)};
  ClipLineSegment32To16(&ra, &rb, out, count);
}

void ProcessPathObj(OURPATHOBJ* path, int* polygons, int** counts, QZPOINT** points, CSMemCollection* pool) {
  if (!path || !polygons || !counts || !points) return;
  *polygons = 0;
  *counts = nullptr;
  *points = nullptr;
  uint32_t records = path->total ? path->total : 1;
  unsigned char* pointBlock = nullptr;
  unsigned char* countBlock = nullptr;
  if (!pool || pool->NewBlockPtrA(records * 4 * sizeof(QZPOINT), 0, &pointBlock, __FILE__, __LINE__) != 0) return;
  if (pool->NewBlockPtrA(records * sizeof(int), 1, &countBlock, __FILE__, __LINE__) != 0) {
    pool->DeleteBlockPtr(pointBlock);
    return;
  }
  auto* pts = reinterpret_cast<QZPOINT*>(pointBlock);
  auto* cnt = reinterpret_cast<int*>(countBlock);
  int poly = 0;
  size_t used = 0;
  cnt[0] = 0;
  POINTFIX lastEnd{0, 0};
  for (uint32_t b = 0; b < path->blocks; ++b) {
    const uint8_t* block = path->headers[b];
    uint32_t n = ddi::Le32(block + ddi::kPathCount);
    const uint8_t* rec = block + ddi::kPathRecords;
    for (uint32_t r = 0; r < n; ++r) {
      POINTFIX start{ddi::LeI32(rec), ddi::LeI32(rec + 4)};
      POINTFIX end{ddi::LeI32(rec + 8), ddi::LeI32(rec + 12)};
      if (cnt[poly] && (start.x != lastEnd.x || start.y != lastEnd.y)) cnt[++poly] = 0;
      lastEnd = end;
      QZPOINT seg[4];
      int k = 0;
      ClipLineSegment28_4To16(&start, &end, seg, &k);
      for (int i = cnt[poly] ? 1 : 0; i < k; ++i) {
        pts[used++] = seg[i];
        ++cnt[poly];
      }
      rec += ddi::kLineRecordFixed + 8 * ddi::Le32(rec + ddi::kLineRecordExtra);
    }
  }
  *polygons = poly + 1;
  *counts = cnt;
  *points = pts;
}
