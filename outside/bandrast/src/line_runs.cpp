#include "line_runs.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace bandrast {

namespace {

constexpr int64_t kNever = std::numeric_limits<int32_t>::max();

// The first step i whose minor offset (2 i m + d) / (2 d) reaches k.
int64_t FirstStepOf(int64_t k, int64_t d, int64_t m) {
  if (k <= 0) return 0;
  if (m == 0) return kNever;
  const int64_t num = (2 * k - 1) * d;
  return (num + 2 * m - 1) / (2 * m);
}

}  // namespace

bool LineRunsIn(const Box& window, int x0, int y0, int x1, int y1, LineRuns* out) {
  const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t d = xMajor ? dx : dy, m = xMajor ? dy : dx;
  if (d == 0 || 2 * d > 32767) return false;
  const int major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
  const int sMajor = xMajor ? sx : sy, sMinor = xMajor ? sy : sx;
  const int64_t lo = xMajor ? window.left : window.top, hi = xMajor ? window.right : window.bottom;
  const int64_t mlo = xMajor ? window.top : window.left, mhi = xMajor ? window.bottom : window.right;
  // Steps whose major coordinate is inside, and minor offsets that are.
  int64_t iLo = sMajor > 0 ? lo - major0 : major0 - hi + 1;
  int64_t iHi = sMajor > 0 ? hi - major0 : major0 - lo + 1;
  const int64_t kLo = std::max<int64_t>(0, sMinor > 0 ? mlo - minor0 : minor0 - mhi + 1);
  const int64_t kHi = sMinor > 0 ? mhi - minor0 : minor0 - mlo + 1;
  if (kLo >= kHi) return false;
  iLo = std::max({iLo, FirstStepOf(kLo, d, m), int64_t(0)});
  iHi = std::min({iHi, FirstStepOf(kHi, d, m), d});
  if (iLo >= iHi) return false;
  auto minorOf = [&](int64_t i) { return (2 * i * m + d) / (2 * d); };
  const int64_t kA = minorOf(iLo), kB = minorOf(iHi - 1);

  LineRuns r;
  const int major = int(major0 + sMajor * iLo), minor = int(minor0 + sMinor * kA);
  r.startX = xMajor ? major : minor;
  r.startY = xMajor ? minor : major;
  r.inX = xMajor ? sMajor : 0;
  r.inY = xMajor ? 0 : sMajor;
  r.betweenX = xMajor ? 0 : sMinor;
  r.betweenY = xMajor ? sMinor : 0;
  if (kA == kB) {
    r.firstRun = int(iHi - iLo);
  } else {
    r.firstRun = int(FirstStepOf(kA + 1, d, m) - iLo);
    r.lastRun = int(iHi - FirstStepOf(kB, d, m));
    r.fullRuns = uint32_t(kB - kA - 1);
    // Run k is base + 1 long when a_k + 2 (d mod m) reaches 2m, a_k being
    // the remainder of the division that gives its first step.
    const int64_t twoM = 2 * m, r2 = 2 * (d % m);
    const int64_t a = ((2 * (kA + 1) - 1) * d + twoM - 1) % twoM;
    r.baseRun = int(d / m);
    r.error = int(a + r2 - twoM + 1);
    r.adjustPositive = int(r2 - twoM);
    r.adjustOther = int(r2);
  }
  *out = r;
  return true;
}

}  // namespace bandrast
