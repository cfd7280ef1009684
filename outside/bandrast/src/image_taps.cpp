#include "image_taps.h"

#include <algorithm>
#include <cmath>

namespace bandrast {

namespace {

// Weights to fixed point through their running sum, so that they add up to
// exactly kWeightOne and none strays by more than one unit.
void Quantize(const float* weights, int n, int16_t* out) {
  double sum = 0;
  int32_t before = 0;
  for (int k = 0; k < n; ++k) {
    sum += weights[k];
    const int32_t at = k + 1 == n ? kWeightOne : std::clamp(int32_t(std::lround(sum * kWeightOne)), before, kWeightOne);
    out[k] = int16_t(at - before);
    before = at;
  }
}

// Whether pixel i of the taps is the k-th pixel of a run of `kind` whose
// first pixel reads from source pixel f.
bool Fits(const AxisTaps& t, TapRun kind, int32_t f, int32_t k, int32_t i) {
  const int16_t* w = t.weights + size_t(i) * t.count;
  int32_t want;
  int16_t w0, w1;
  switch (kind) {
    case TapRun::Copy: want = f + k, w0 = int16_t(kWeightOne), w1 = 0; break;
    case TapRun::Double:
      want = f + (k + 1) / 2;
      w0 = int16_t(k % 2 ? kWeightOne * 3 / 4 : kWeightOne / 4);
      w1 = int16_t(kWeightOne - w0);
      break;
    case TapRun::Halve: want = f + 2 * k, w0 = w1 = int16_t(kWeightOne / 2); break;
    default: return false;
  }
  if (t.first[i] != want || w[0] != w0 || (t.count > 1 && w[1] != w1) || (t.count == 1 && w1 != 0)) return false;
  for (int j = 2; j < t.count; ++j)
    if (w[j]) return false;
  return true;
}

// Marks the runs; spans has room for one per pixel.
int FindSpans(const AxisTaps& t, TapSpan* spans) {
  constexpr int32_t kShortest = 8;
  const int32_t n = t.d1 - t.d0;
  int count = 0;
  for (int32_t i = 0; i < n;) {
    TapRun best = TapRun::Taps;
    int32_t length = 0;
    if (!t.nearest)
      for (TapRun kind : {TapRun::Copy, TapRun::Double, TapRun::Halve}) {
        int32_t k = 0;
        while (i + k < n && Fits(t, kind, t.first[i], k, i + k)) ++k;
        if (kind == TapRun::Double) k -= k % 2;  // whole pairs
        if (k > length) best = kind, length = k;
      }
    if (length < kShortest) {
      if (count && spans[count - 1].kind == TapRun::Taps) ++spans[count - 1].end;
      else spans[count++] = TapSpan{TapRun::Taps, t.d0 + i, t.d0 + i + 1, t.first[i]};
      ++i;
      continue;
    }
    spans[count++] = TapSpan{best, t.d0 + i, t.d0 + i + length, t.first[i]};
    i += length;
  }
  return count;
}

}  // namespace

void AxisTaps::Reach(int32_t a, int32_t b, int32_t* lo, int32_t* hi) const {
  int32_t l = INT32_MAX, h = INT32_MIN;
  for (int32_t d = a; d < b; ++d) l = std::min(l, First(d)), h = std::max(h, First(d) + count);
  *lo = l, *hi = h;
}

bool MakeAxisTaps(const Memory& memory, const Axis& axis, bool nearest, int32_t lo, int32_t hi, AxisTaps* out,
                  Block* block) {
  const int32_t n = std::max(hi - lo, 1);
  hi = lo + n;
  const int most = nearest ? 1 : axis.MaxTaps();
  // Taps in floating point first, to learn the count the axis needs.
  const uint64_t rawBytes = uint64_t(n) * (uint64_t(most) * 4 + 4);
  ScopedBlock scratch(memory);
  if (rawBytes > 0xFFFFFFF0u || !scratch.Allocate(uint32_t(rawBytes))) return false;
  auto* raw = reinterpret_cast<float*>(scratch.Data());
  auto* counts = reinterpret_cast<int32_t*>(scratch.Data() + size_t(n) * most * 4);
  const uint64_t bytes = uint64_t(n) * (4 + 2 * uint64_t(most) + sizeof(TapSpan)) + 16;
  if (bytes > 0xFFFFFFF0u || !Allocate(memory, uint32_t(bytes), block)) return false;
  auto* first = reinterpret_cast<int32_t*>(block->data);
  auto* spans = reinterpret_cast<TapSpan*>(block->data + size_t(n) * 4);
  auto* weights = reinterpret_cast<int16_t*>(block->data + size_t(n) * (4 + sizeof(TapSpan)));
  int count = 1;
  for (int32_t i = 0; i < n; ++i) {
    float* w = raw + size_t(i) * most;
    if (nearest) first[i] = axis.Nearest(lo + i), counts[i] = 1, w[0] = 1;
    else counts[i] = axis.Taps(lo + i, &first[i], w);
    count = std::max(count, counts[i]);
  }
  for (int32_t i = 0; i < n; ++i) {
    int16_t* w = weights + size_t(i) * count;
    Quantize(raw + size_t(i) * most, counts[i], w);
    // A first tap that rounds to nothing (an exact copy whose centre came
    // out a hair low) is dropped, so the pixel reads as what it is.
    int lead = 0;
    while (lead + 1 < counts[i] && w[lead] == 0) ++lead;
    if (lead) {
      first[i] += lead;
      std::copy(w + lead, w + counts[i], w);
      std::fill(w + counts[i] - lead, w + count, int16_t(0));
    }
  }
  *out = AxisTaps{axis, nearest, lo, hi, count, first, weights, spans, 0};
  out->spanCount = FindSpans(*out, spans);
  return true;
}

namespace {

bool SameAxis(const Axis& a, const Axis& b) {
  return a.d0 == b.d0 && a.d1 == b.d1 && a.s0 == b.s0 && a.s1 == b.s1 && a.v0 == b.v0 && a.v1 == b.v1 &&
         a.mirror == b.mirror;
}

}  // namespace

const AxisTaps* TapsCache::Get(const Memory& memory, const Axis& axis, bool nearest, int32_t lo, int32_t hi) {
  ++clock_;
  for (Slot& s : slots_)
    if (s.block.data && s.taps.nearest == nearest && s.taps.d0 <= lo && s.taps.d1 >= hi &&
        SameAxis(s.taps.axis, axis)) {
      s.used = clock_;
      return &s.taps;
    }
  // Least recently used: never the slot the previous Get handed out, which
  // the caller may still be reading.
  Slot* slot = &slots_[0];
  for (Slot& s : slots_)
    if (clock_ - s.used > clock_ - slot->used) slot = &s;
  bandrast::Release(memory, &slot->block);
  slot->used = clock_;
  if (!MakeAxisTaps(memory, axis, nearest, lo, hi, &slot->taps, &slot->block)) return nullptr;
  return &slot->taps;
}

void TapsCache::Release(const Memory& memory) {
  for (Slot& s : slots_) bandrast::Release(memory, &s.block);
}

}  // namespace bandrast
