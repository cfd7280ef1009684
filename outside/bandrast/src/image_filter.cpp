/*
 * Resamples rows of 16-bit samples in two passes using precomputed weights. ResampleAcross filters
 * along a row and keeps 16-bit results; the second pass weighs several such rows together and
 * rounds them to bytes. That pass has two forms: CombineDown takes all rows at once, while AddDown
 * and FinishDown take them one by one through a caller's sum.
 */
#include "image_filter.h"

#include <algorithm>
#include <cstring>

namespace bandrast {

namespace {

// Serves both as the rounding offset and, in the halving run, as a weight of one half.
constexpr int32_t kHalfWeight = 1 << (kWeightShift - 1);

inline int16_t Across(int32_t sum) { return int16_t((sum + kHalfWeight) >> kWeightShift); }

// A kCount of 0 takes the count at run time; 1 and 2 fix the inner loop's length at compile time.
// src[0] is source sample srcLo, hence the subtraction.
template <int kCount>
void TapsRun(const AxisTaps& t, int32_t a, int32_t b, const int16_t* src, int32_t srcLo, int16_t* out) {
  const int count = kCount ? kCount : t.count;
  for (int32_t d = a; d < b; ++d) {
    const int16_t* s = src + (t.First(d) - srcLo);
    const int16_t* w = t.Weights(d);
    int32_t sum = 0;
    for (int k = 0; k < count; ++k) sum += int32_t(w[k]) * s[k];
    *out++ = Across(sum);
  }
}

// An exact enlargement by 2: pixel 2m reads (1/4, 3/4) of source f + m and
// f + m + 1, pixel 2m + 1 (3/4, 1/4) of f + m + 1 and f + m + 2.
void DoubleRun(int32_t f, int32_t k0, int32_t k1, const int16_t* s, int16_t* out) {
  constexpr int32_t q = kWeightOne / 4, t = kWeightOne - q;
  auto even = [&](int32_t m) { return Across(q * s[f + m] + t * s[f + m + 1]); };
  auto odd = [&](int32_t m) { return Across(t * s[f + m + 1] + q * s[f + m + 2]); };
  int32_t k = k0;
  // An odd start is written alone so that the loop works on whole pairs: pixels 1..4 become 1 by
  // itself, the pair 2 and 3, then 4 by itself.
  if (k < k1 && k % 2) *out++ = odd(k / 2), ++k;
  const int32_t pairs = (k1 - k) / 2, m0 = k / 2;
  for (int32_t m = 0; m < pairs; ++m) {
    const int32_t a = s[f + m0 + m], b = s[f + m0 + m + 1], c = s[f + m0 + m + 2];
    out[2 * m] = Across(q * a + t * b);
    out[2 * m + 1] = Across(t * b + q * c);
  }
  out += 2 * pairs, k += 2 * pairs;
  if (k < k1) *out = even(k / 2);
}

}  // namespace

// Writes pixels a up to b, with out[0] being pixel a; src must hold each sample the weights reach.
// Pixels outside every span are left untouched.
void ResampleAcross(const AxisTaps& taps, int32_t a, int32_t b, const int16_t* src, int32_t srcLo, int16_t* out) {
  for (int i = 0; i < taps.spanCount; ++i) {
    const TapSpan& span = taps.spans[i];
    const int32_t lo = std::max(a, span.begin), hi = std::min(b, span.end);
    if (lo >= hi) continue;
    int16_t* o = out + (lo - a);
    // Positions count from the span's start, not from a, which keeps the even and odd phase when a
    // run is clipped. f may be negative: a span from 80 with first 40, drawn from 100 with srcLo
    // 60, gives f = -20 and k0 = 20, so reading starts at src[0].
    const int32_t k0 = lo - span.begin, k1 = hi - span.begin, f = span.first - srcLo;
    switch (span.kind) {
      case TapRun::Copy: std::memcpy(o, src + f + k0, size_t(k1 - k0) * 2); break;
      case TapRun::Double: DoubleRun(f, k0, k1, src, o); break;
      case TapRun::Halve:
        // Samples 10 and 13 average 11.5 and round up to 12.
        for (int32_t k = k0; k < k1; ++k) *o++ = Across(kHalfWeight * (int32_t(src[f + 2 * k]) + src[f + 2 * k + 1]));
        break;
      case TapRun::Taps:
        if (taps.count == 1) TapsRun<1>(taps, lo, hi, src, srcLo, o);
        else if (taps.count == 2) TapsRun<2>(taps, lo, hi, src, srcLo, o);
        else TapsRun<0>(taps, lo, hi, src, srcLo, o);
        break;
    }
  }
}

namespace {

// Removes the vertical weight's scale and the samples' own fraction in one shift, so the result is
// rounded once.
constexpr int kDownShift = kWeightShift + kSampleShift;
constexpr int32_t kHalfDown = 1 << (kDownShift - 1);

// Plain loops over restricted rows, so that they vectorise.
inline uint8_t Put(int32_t sum) { return uint8_t((sum + kHalfDown) >> kDownShift); }

void One(const int16_t* __restrict r, int32_t w, int n, uint8_t* __restrict out) {
  for (int i = 0; i < n; ++i) out[i] = Put(w * r[i]);
}

void Two(const int16_t* __restrict r0, const int16_t* __restrict r1, int32_t w0, int32_t w1, int n,
         uint8_t* __restrict out) {
  for (int i = 0; i < n; ++i) out[i] = Put(w0 * r0[i] + w1 * r1[i]);
}

void Combine(const int16_t* const* rows, const int16_t* weights, int count, int n, uint8_t* out) {
  if (count == 1) return One(rows[0], weights[0], n, out);
  if (count == 2) return Two(rows[0], rows[1], weights[0], weights[1], n, out);
  // Sums go through a fixed stack block, so any width works without allocating: 1300 values take
  // blocks of 512, 512 and 276.
  constexpr int kBlock = 512;
  int32_t sum[kBlock];
  for (int at = 0; at < n; at += kBlock) {
    const int m = std::min(kBlock, n - at);
    std::fill(sum, sum + m, 0);
    for (int k = 0; k < count; ++k) {
      const int16_t* __restrict r = rows[k] + at;
      const int32_t w = weights[k];
      for (int i = 0; i < m; ++i) sum[i] += w * r[i];
    }
    for (int i = 0; i < m; ++i) out[at + i] = Put(sum[i]);
  }
}

}  // namespace

// The caller zeroes sum before the first row, since this only adds and FinishDown does not clear
// it. With the same rows and weights the bytes equal CombineDown's.
void AddDown(const int16_t* row, int16_t weight, int n, int32_t* sum) {
  for (int i = 0; i < n; ++i) sum[i] += int32_t(weight) * row[i];
}

void FinishDown(const int32_t* sum, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = Put(sum[i]);
}

void CombineDown(const int16_t* const* rows, const int16_t* weights, int count, int n, uint8_t* out) {
  Combine(rows, weights, count, n, out);
}

}  // namespace bandrast
