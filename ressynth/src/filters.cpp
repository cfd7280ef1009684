// The two interpolators of a busy plane: the trained per-class filter and the
// fixed sharpening kernel.
#include "synth.h"

namespace ressyn {

namespace {

// trunc(x) + v, clamped; x beyond +-512 (or NaN, from a malformed table)
// saturates without an out-of-range conversion.
template <typename Real>
uint8_t Sample(Real x, int v) {
  if (x >= Real(512)) return 255;
  if (!(x > Real(-512))) return 0;
  const int s = static_cast<int>(x) + v;
  return static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
}

}  // namespace

std::array<double, kOutputs> KernelValues(const Window& w) {
  const int v = w.at(0, 0);
  const int up = w.at(-1, 0), down = w.at(1, 0), left = w.at(0, -1), right = w.at(0, 1);
  const int diagonals = w.at(-1, -1) + w.at(-1, 1) + w.at(1, -1) + w.at(1, 1);
  const double base = 1.44 * v - 0.02 * diagonals;
  return {base + 0.12 * (left + up) - 0.3 * (right + down),
          base + 0.12 * (right + up) - 0.3 * (left + down),
          base + 0.12 * (left + down) - 0.3 * (right + up),
          base + 0.12 * (right + down) - 0.3 * (left + up)};
}

Block FixedKernel(const Window& w) {
  const auto k = KernelValues(w);
  Block b;
  for (int q = 0; q < kOutputs; ++q) b[q] = Sample(k[q], 0);
  return b;
}

Block ClassFilter(const Tables& tables, int cls, const Window& w) {
  const float* bias = tables.biasMeans[cls];
  const float* mean = bias + kOutputs;
  const float(*coef)[kOutputs] = tables.coefs[cls];
  float acc[kOutputs] = {bias[0], bias[1], bias[2], bias[3]};
  int t = 0;
  for (int dr = -2; dr <= 2; ++dr) {
    for (int dc = -2; dc <= 2; ++dc, ++t) {
      const float d = static_cast<float>(w.at(dr, dc)) - mean[t];
      for (int q = 0; q < kOutputs; ++q) acc[q] += coef[t][q] * d;
    }
  }
  const int v = w.at(0, 0);
  Block b;
  for (int q = 0; q < kOutputs; ++q) b[q] = Sample(acc[q], v);
  return b;
}

}  // namespace ressyn
