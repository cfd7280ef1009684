// The search for the nearest trained class.
#include "synth.h"

namespace ressyn {

namespace {

float Square(float e) { return e * e; }

}  // namespace

ClassMatch FindClass(const Tables& tables, const float (&x)[kFeatures]) {
  constexpr float kStop = 2.0f;
  // The partial distances of all classes first: independent of one another,
  // they pipeline, and the search below only compares them. Summed as
  // 0 + e0^2 + e1^2 + e2^2 from the left, as the search would.
  float partial[kClasses];
  for (int k = 0; k < kClasses; ++k) {
    const float* c = tables.centres[k];
    partial[k] = Square(x[0] - c[0]) + Square(x[1] - c[1]) + Square(x[2] - c[2]);
  }
  float best = 1e11f;
  ClassMatch match{0, 0};
  for (int k = 0; k < kClasses; ++k) {
    if (!(partial[k] < best)) continue;
    ++match.fullDistances;
    const float* c = tables.centres[k];
    float d = partial[k];
    for (int i = 3; i < kFeatures; ++i) d += Square(x[i] - c[i]);
    if (d < best) {
      best = d;
      match.cls = k;
      if (d < kStop) break;
    }
  }
  return match;
}

}  // namespace ressyn
