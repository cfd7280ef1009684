// The steps of resolution synthesis, shared by the entry point, the tests and
// the table trainer.
//
// Arithmetic, exactly (a second implementation must follow it to match bit for
// bit):
// - Luminance is integer: L = (32 P2 + 64 P0 + 160 P1) >> 8.
// - Features f_i = L(neighbour) - L(centre) are float, and so are their maximum
//   (from -300), minimum (from 300), range and sum of squares S, summed in
//   feature order; all of these are integers below 2^24 and therefore exact.
// - Normalisation is double: scale = pow(double(S), -0.375), and each
//   x_i = float(double(f_i) * scale); all x_i are 0 when S is 0.
// - The class search is float: the partial distance is (x0-c0)^2, plus
//   (x1-c1)^2, plus (x2-c2)^2; the full distance adds (x3-c3)^2 ... (x7-c7)^2
//   to it in that order. The best distance starts at 1e11f; the stop is at < 2.0f.
// - A class filter is float: acc_q = bias_q, then for t = 0..24 in turn
//   acc_q += coef[t][q] * (float(sample_t) - mean_t).
// - The fixed kernel is double, evaluated left to right as written in
//   KernelValues.
// - Every conversion to an integer truncates toward zero, and the sample is
//   then clamped to 0..255.
#pragma once

#include <array>
#include <cstdint>

#include <ressynth/ressynth.h>

#include "tables.h"

namespace ressyn {

// One plane around a source pixel: `line` points to the row pointers of lines
// r-2..r+2, `c` is the pixel's column.
struct Window {
  const uint8_t* const* line;
  int c;
  uint8_t at(int dr, int dc) const { return line[2 + dr][c + dc]; }
};

// Busy-plane thresholds of planes 0, 1 and 2.
inline constexpr int kFlatThreshold[3] = {25, 13, 68};
inline constexpr float kReplicateBelow = 15.0f;   // luminance range
inline constexpr float kClassifyFrom = 55.0f;     // luminance range
inline constexpr int kMaxSameFeatures = 5;        // above it, replicate

// True when the 3 x 3 neighbourhood stays within `threshold` of the centre on
// both sides. (The pixel loop runs the same test as a sliding scan.)
bool Flat(const Window& w, int threshold);

// The eight luminance differences: up-left, up, up-right, left, right,
// down-left, down, down-right.
void LuminanceFeatures(const Window (&planes)[3], float (&f)[kFeatures]);

struct Shape {
  float range;       // maximum - minimum feature
  float sumSquares;  // S
  int n;             // zero features + 1, or the up-right count when that is 3
};
Shape Analyse(const float (&f)[kFeatures]);

void Normalise(const float (&f)[kFeatures], float sumSquares, float (&x)[kFeatures]);

struct ClassMatch {
  int cls;
  int fullDistances;  // classes that survived the partial-distance test
};
ClassMatch FindClass(const Tables& tables, const float (&x)[kFeatures]);

// The fixed kernel before truncation, in output order top-left, top-right,
// bottom-left, bottom-right.
std::array<double, kOutputs> KernelValues(const Window& w);

using Block = std::array<uint8_t, kOutputs>;
Block FixedKernel(const Window& w);
Block ClassFilter(const Tables& tables, int cls, const Window& w);

// DoResSyn with a given table set: checks the descriptors (-1 when a pointer
// it would follow is null), then synthesises.
int ResSyn(const Tables& tables, const RESSYNIMAGE* source, const RESSYNIMAGE* destination);

}  // namespace ressyn
