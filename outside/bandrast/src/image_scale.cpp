/*
 * Maps destination pixels to source pixels along one axis. Source gives the position under a
 * pixel's centre and the others build on it: Nearest floors it, Taps spreads weights around it,
 * Needed and ValidRange derive pixel ranges. The caller's weights array needs MaxTaps entries.
 */
#include "image_scale.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace bandrast {

double Axis::Source(int32_t d) const {
  const double t = (double(d) + 0.5 - d0) / (double(d1) - d0);
  return mirror ? s1 - t * (double(s1) - s0) : s0 + t * (double(s1) - s0);
}

bool Axis::Valid(int32_t d) const {
  if (d < d0 || d >= d1) return false;
  const double u = Source(d);
  return u >= v0 && u < v1;
}

int32_t Axis::Nearest(int32_t d) const {
  return std::clamp(int32_t(std::floor(Source(d))), v0, v1 - 1);
}

int Axis::MaxTaps() const {
  const double scale = (double(s1) - s0) / (double(d1) - d0);
  // A span as wide as scale can touch ceil(scale) + 1 pixels: at 2.5, the span 0.75 to 3.25
  // touches four.
  return scale > 1 ? int(std::ceil(scale)) + 2 : 2;
}

int Axis::Taps(int32_t d, int32_t* first, float* weights) const {
  const double u = Source(d);
  if (Shrinking()) {
    const double half = (double(s1) - s0) / (double(d1) - d0) / 2;
    const double lo = std::max(u - half, double(v0)), hi = std::min(u + half, double(v1));
    const int32_t a = int32_t(std::floor(lo));
    int32_t b = int32_t(std::ceil(hi));
    if (b <= a) b = a + 1;
    double total = 0;
    int n = 0;
    for (int32_t c = a; c < b; ++c) {
      // The weight is the length of the span lying over pixel c: shrinking 5 pixels to 2 gives the
      // first 1, 1 and 0.5, then 0.4, 0.4 and 0.2 once normalised.
      const double w = std::max(0.0, std::min(hi, double(c) + 1) - std::max(lo, double(c)));
      weights[n++] = float(w);
      total += w;
    }
    *first = std::clamp(a, v0, v1 - 1);
    // A span clear of the valid pixels has no weight to divide by, so the nearest valid pixel
    // stands in.
    if (total <= 0 || a < v0 || b > v1) {
      *first = std::clamp(int32_t(std::floor(u)), v0, v1 - 1);
      weights[0] = 1;
      return 1;
    }
    for (int i = 0; i < n; ++i) weights[i] = float(weights[i] / total);
    return n;
  }
  // Pixel c has its centre at c + 0.5, so u = 3.75 gives c = 3 with weights 0.75 and 0.25.
  const double t = u - 0.5;
  const int32_t c = int32_t(std::floor(t));
  const float f = float(t - c);
  if (c < v0) {
    *first = v0;
    weights[0] = 1;
    return 1;
  }
  if (c + 1 >= v1) {
    *first = v1 - 1;
    weights[0] = 1;
    return 1;
  }
  *first = c;
  weights[0] = 1 - f;
  weights[1] = f;
  return 2;
}

void Axis::Needed(int32_t a, int32_t b, int32_t* first, int32_t* end) const {
  int32_t lo = v1, hi = v0;
  // Source is linear in d, so the two end pixels bound the reads of all between them, mirrored or
  // not.
  for (int32_t d : {a, b - 1}) {
    const double scale = (double(s1) - s0) / (double(d1) - d0);
    const double u = Source(d), half = scale > 1 ? scale / 2 : 0.5;
    lo = std::min(lo, int32_t(std::floor(u - half)));
    hi = std::max(hi, int32_t(std::ceil(u + half)) + 1);
  }
  *first = std::clamp(lo, v0, v1);
  *end = std::clamp(hi, v0, v1);
}

void Axis::ValidRange(int32_t lo, int32_t hi, int32_t* first, int32_t* end) const {
  lo = std::max(lo, d0);
  hi = std::min(hi, d1);
  int32_t a = lo;
  while (a < hi && !Valid(a)) ++a;
  int32_t b = a;
  while (b < hi && Valid(b)) ++b;
  *first = a;
  *end = b;
}

Axis Scaled(const Axis& axis, int factor) {
  Axis a = axis;
  a.s0 *= factor, a.s1 *= factor, a.v0 *= factor, a.v1 *= factor;
  return a;
}

}  // namespace bandrast
