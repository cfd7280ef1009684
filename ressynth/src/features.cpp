// Flatness, luminance features and their normalisation.
#include <cmath>

#include "synth.h"

namespace ressyn {

namespace {

// Neighbour offsets in feature order.
constexpr int kNeighbour[kFeatures][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                          {0, 1},   {1, -1}, {1, 0},  {1, 1}};

int Luminance(const Window (&p)[3], int dr, int dc) {
  // The weights add up to 256, so the shift by 8 keeps the result within 0 to 255: three samples
  // of 255 give 65280 >> 8 = 255.
  return (32 * p[2].at(dr, dc) + 64 * p[0].at(dr, dc) + 160 * p[1].at(dr, dc)) >> 8;
}

}  // namespace

bool Flat(const Window& w, int threshold) {
  const int v = w.at(0, 0);
  int lo = v, hi = v;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      const int s = w.at(dr, dc);
      lo = s < lo ? s : lo;
      hi = s > hi ? s : hi;
    }
  }
  // Both comparisons are strict, so a neighbour that differs from the centre by exactly the
  // threshold makes the window busy.
  return hi - v < threshold && v - lo < threshold;
}

void LuminanceFeatures(const Window (&planes)[3], float (&f)[kFeatures]) {
  const int centre = Luminance(planes, 0, 0);
  for (int i = 0; i < kFeatures; ++i)
    f[i] = static_cast<float>(Luminance(planes, kNeighbour[i][0], kNeighbour[i][1]) - centre);
}

Shape Analyse(const float (&f)[kFeatures]) {
  float hi = -300.0f, lo = 300.0f, sum = 0.0f;
  int zeros = 0;
  for (float x : f) {
    hi = x > hi ? x : hi;
    lo = x < lo ? x : lo;
    sum += x * x;
    zeros += static_cast<int>(x) == 0;
  }
  // Exactly two zero differences give n = 3, and the count is then replaced by the number of
  // neighbours equal to the upper right one, itself included. {0, 0, 5, 5, 5, 5, 9, 9} ends with n
  // = 4.
  int n = zeros + 1;
  if (n == 3) {
    const int upRight = static_cast<int>(f[2]);
    n = 0;
    for (float x : f) n += static_cast<int>(x) == upRight;
  }
  return {hi - lo, sum, n};
}

void Normalise(const float (&f)[kFeatures], float sumSquares, float (&x)[kFeatures]) {
  // A sum of 256 gives a scale of 0.125. Zero is handled apart because its negative power is
  // infinite, and 0 times infinity would put NaN into the features.
  const double scale = sumSquares > 0.0f ? std::pow(static_cast<double>(sumSquares), -0.375) : 0.0;
  for (int i = 0; i < kFeatures; ++i) x[i] = static_cast<float>(static_cast<double>(f[i]) * scale);
}

}  // namespace ressyn
