// Training: every source pixel that the synthesis would classify gives one
// normalised feature vector and, per busy plane, its 5 x 5 window and the four
// samples of the full-resolution block it came from. Class 0 is the mean of all
// vectors (close to the origin); classes 1 to 95 are k-means centres, most
// frequent first so that the search stops early more often. Each class's
// filter is a ridge-regularised least-squares fit of the block's samples minus
// the centre sample on the window minus its class mean, over the pixels the
// synthesis itself assigns to the class.
#include "training.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include <synth.h>

#include "images.h"

namespace train {

namespace {

using ressyn::kClasses;
using ressyn::kFeatures;
using ressyn::kOutputs;
using ressyn::kTaps;

constexpr int kImages = 40;
constexpr int kImageSize = 512;         // full resolution; the source is half of it
// Image i uses this seed plus i, so raising kImages keeps the earlier images as they are.
constexpr uint64_t kImageSeed = 0x5eed0001;
constexpr uint64_t kClusterSeed = 0x5eed0002;
constexpr size_t kClusterPoints = 40000;
// An upper limit; KMeans stops sooner once a round changes no owner.
constexpr int kClusterRounds = 30;
constexpr size_t kMinFitSamples = 200;  // fewer: the class takes the overall fit

using Vector = std::array<float, kFeatures>;

// One plane's share of a classified pixel. vector is an index into Samples::vectors, shared by up
// to three planes of the same pixel; taps runs row by row through the window; residual spans
// -255..255 and so needs a signed 16-bit type.
struct PlaneSample {
  uint32_t vector;
  uint8_t taps[kTaps];
  int16_t residual[kOutputs];
};

struct Samples {
  std::vector<Vector> vectors;
  std::vector<PlaneSample> planes;
};

// Halves the image and appends the pixels that pass the tests below, with the full-size image as
// the target. Windows point into half through rows, so samples copy their values out before it
// goes.
void Collect(const Image& full, Samples& out) {
  const Image half = Downsample(full);
  std::vector<const uint8_t*> rows[3];
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < half.height; ++y) rows[p].push_back(&half.plane[p][static_cast<size_t>(y) * half.width]);
  // Two pixels are left out on each side so that the 5 x 5 window stays inside: a 256 x 256 source
  // gives 252 x 252 centres.
  for (int r = 2; r < half.height - 2; ++r) {
    for (int c = 2; c < half.width - 2; ++c) {
      ressyn::Window w[3];
      bool busy[3], any = false;
      for (int p = 0; p < 3; ++p) {
        w[p] = {rows[p].data() + (r - 2), c};
        busy[p] = !ressyn::Flat(w[p], ressyn::kFlatThreshold[p]);
        any |= busy[p];
      }
      if (!any) continue;
      float f[kFeatures];
      ressyn::LuminanceFeatures(w, f);
      const ressyn::Shape shape = ressyn::Analyse(f);
      // The same analysis and limits as in the synthesis select the pixels, so training does not
      // learn from pixels that are never classified. Changing one side alone would break that
      // match.
      if (shape.range < ressyn::kClassifyFrom || shape.n > ressyn::kMaxSameFeatures) continue;
      float x[kFeatures];
      ressyn::Normalise(f, shape.sumSquares, x);
      const auto index = static_cast<uint32_t>(out.vectors.size());
      out.vectors.push_back(std::to_array(x));
      for (int p = 0; p < 3; ++p) {
        // A flat plane gives no sample even when another plane made the pixel count, though the
        // feature vector was computed from all three windows.
        if (!busy[p]) continue;
        PlaneSample s{index, {}, {}};
        int t = 0;
        for (int dr = -2; dr <= 2; ++dr)
          for (int dc = -2; dc <= 2; ++dc) s.taps[t++] = w[p].at(dr, dc);
        const int v = w[p].at(0, 0);
        // q walks the 2 x 2 block row by row. For source pixel (10, 20), q = 3 reads row 21,
        // column 41 of the full image. Subtracting the centre sample makes the filter learn a
        // correction to it.
        for (int q = 0; q < kOutputs; ++q) s.residual[q] = static_cast<int16_t>(full.at(p, 2 * r + q / 2, 2 * c + q % 2) - v);
        out.planes.push_back(s);
      }
    }
  }
}

// Left squared: comparisons need no root, and the seeding in KMeans wants squared distances as its
// weights.
double Distance2(const Vector& a, const std::array<double, kFeatures>& b) {
  double d = 0.0;
  for (int i = 0; i < kFeatures; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

struct Cluster {
  std::array<double, kFeatures> centre;
  size_t size;
};

// k-means++ seeding, then Lloyd rounds; an empty cluster restarts at the point
// farthest from its centre.
std::vector<Cluster> KMeans(const std::vector<Vector>& points, int k, Rng& rng) {
  const size_t n = points.size();
  std::vector<Cluster> clusters(k);
  auto toCentre = [](const Vector& v) {
    std::array<double, kFeatures> c;
    std::copy(v.begin(), v.end(), c.begin());
    return c;
  };
  // points must not be empty. Uniform is below 1, so the index stays below n.
  clusters[0].centre = toCentre(points[static_cast<size_t>(rng.Uniform() * n)]);
  std::vector<double> nearest(n);
  for (size_t i = 0; i < n; ++i) nearest[i] = Distance2(points[i], clusters[0].centre);
  for (int j = 1; j < k; ++j) {
    // Picks a point with probability proportional to its squared distance from the nearest centre.
    // With distances 1, 3, 0 and a target of 2.5 the running sum passes it at the second point; a
    // point already on a centre has no weight.
    const double target = rng.Uniform() * std::accumulate(nearest.begin(), nearest.end(), 0.0);
    // The last point is the fallback when no running sum exceeds the target, as when all distances
    // are zero.
    size_t pick = n - 1;
    double run = 0.0;
    for (size_t i = 0; i < n; ++i)
      if ((run += nearest[i]) > target) {
        pick = i;
        break;
      }
    clusters[j].centre = toCentre(points[pick]);
    // Keeping the minimum so far means that a new centre costs one distance per point, not one for
    // each earlier centre as well.
    for (size_t i = 0; i < n; ++i) nearest[i] = std::min(nearest[i], Distance2(points[i], clusters[j].centre));
  }

  // No cluster has index -1, so the first round always counts as moved.
  std::vector<int> owner(n, -1);
  for (int round = 0; round < kClusterRounds; ++round) {
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
      int best = 0;
      double bestDistance = Distance2(points[i], clusters[0].centre);
      for (int j = 1; j < k; ++j) {
        const double d = Distance2(points[i], clusters[j].centre);
        if (d < bestDistance) bestDistance = d, best = j;
      }
      // After this loop nearest holds the distance to the point's own centre, which the restart of
      // empty clusters below reads.
      nearest[i] = bestDistance;
      moved |= owner[i] != best;
      owner[i] = best;
    }
    std::vector<std::array<double, kFeatures>> sums(k, std::array<double, kFeatures>{});
    for (auto& c : clusters) c.size = 0;
    for (size_t i = 0; i < n; ++i) {
      ++clusters[owner[i]].size;
      for (int d = 0; d < kFeatures; ++d) sums[owner[i]][d] += points[i][d];
    }
    for (int j = 0; j < k; ++j) {
      if (clusters[j].size == 0) {
        const size_t far = std::max_element(nearest.begin(), nearest.end()) - nearest.begin();
        clusters[j].centre = toCentre(points[far]);
        // Clearing the distance makes a second empty cluster in the same round take a different
        // point.
        nearest[far] = 0.0;
        // Forces another round, if any remain, so that the restarted centre can gain points.
        moved = true;
        continue;
      }
      for (int d = 0; d < kFeatures; ++d) clusters[j].centre[d] = sums[j][d] / static_cast<double>(clusters[j].size);
    }
    if (!moved) break;
  }
  return clusters;
}

// The predicted residual for output q is bias[q] plus the sum over taps of coef[t][q] * (tap -
// mean[t]). ridge is kept for the log.
struct Fit {
  double bias[kOutputs];
  double mean[kTaps];
  double coef[kTaps][kOutputs];
  double ridge;
};

// Solves M x = b for the symmetric positive definite M (Cholesky), in place.
void Solve(std::array<std::array<double, kTaps>, kTaps> m, std::array<double, kTaps>& b) {
  // Factors m into L times its transpose, using the lower triangle alone. m is a copy, so the
  // caller can solve again with the same matrix. For rows (4, 2) and (2, 5), L is (2) and (1, 2).
  for (int j = 0; j < kTaps; ++j) {
    for (int k = 0; k < j; ++k) m[j][j] -= m[j][k] * m[j][k];
    m[j][j] = std::sqrt(m[j][j]);
    for (int i = j + 1; i < kTaps; ++i) {
      for (int k = 0; k < j; ++k) m[i][j] -= m[i][k] * m[j][k];
      m[i][j] /= m[j][j];
    }
  }
  // Forward pass with L, then the backward pass with its transpose, read as m[k][i]. With the L
  // above, b = (8, 12) becomes (4, 4) and then the solution (1, 2).
  for (int i = 0; i < kTaps; ++i) {
    for (int k = 0; k < i; ++k) b[i] -= m[i][k] * b[k];
    b[i] /= m[i][i];
  }
  for (int i = kTaps - 1; i >= 0; --i) {
    for (int k = i + 1; k < kTaps; ++k) b[i] -= m[k][i] * b[k];
    b[i] /= m[i][i];
  }
}

// The ridge starts small and doubles until every weight keeps to the range the
// tables promise.
Fit FitFilter(const std::vector<const PlaneSample*>& samples) {
  Fit fit{};
  // samples must not be empty, since the means divide by this count.
  const double n = static_cast<double>(samples.size());
  double ybar[kOutputs] = {};
  for (const PlaneSample* s : samples) {
    for (int t = 0; t < kTaps; ++t) fit.mean[t] += s->taps[t];
    for (int q = 0; q < kOutputs; ++q) ybar[q] += s->residual[q];
  }
  for (double& m : fit.mean) m /= n;
  // With the taps centred on their means, the best constant is the mean residual. It stays outside
  // the solve, so the ridge does not shrink it.
  for (int q = 0; q < kOutputs; ++q) fit.bias[q] = ybar[q] / n;

  std::array<std::array<double, kTaps>, kTaps> a{};
  std::array<std::array<double, kTaps>, kOutputs> b{};
  for (const PlaneSample* s : samples) {
    double x[kTaps];
    for (int t = 0; t < kTaps; ++t) x[t] = s->taps[t] - fit.mean[t];
    for (int i = 0; i < kTaps; ++i) {
      for (int j = 0; j <= i; ++j) a[i][j] += x[i] * x[j];
      for (int q = 0; q < kOutputs; ++q) b[q][i] += x[i] * (s->residual[q] - fit.bias[q]);
    }
  }
  double trace = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    // The sums fill the lower triangle; this divides an entry once and mirrors the result into the
    // upper one.
    for (int j = 0; j <= i; ++j) a[j][i] = a[i][j] /= n;
    for (int q = 0; q < kOutputs; ++q) b[q][i] /= n;
    trace += a[i][i];
  }
  for (fit.ridge = 1e-4;; fit.ridge *= 2) {
    auto m = a;
    // Scaling by the mean diagonal makes the ridge relative to the contrast of the samples: at a
    // mean tap variance of 400, a ridge of 1e-4 adds 0.04. It also keeps the matrix positive
    // definite when taps depend on one another.
    for (int i = 0; i < kTaps; ++i) m[i][i] += fit.ridge * trace / kTaps;
    bool inRange = true;
    for (int q = 0; q < kOutputs; ++q) {
      auto w = b[q];
      Solve(m, w);
      for (int t = 0; t < kTaps; ++t) {
        fit.coef[t][q] = w[t];
        // One weight out of range rejects the whole fit, so the four outputs of a class share one
        // ridge. Larger ridges pull the weights towards zero; ten doublings reach 0.1024.
        inRange &= w[t] >= ressyn::kCoefRange.low && w[t] <= ressyn::kCoefRange.high;
      }
    }
    if (inRange) return fit;
  }
}

// A biasMeans row holds the output biases first and the tap means after them, so tap t sits at
// kOutputs + t.
void Store(const Fit& fit, int cls, ressyn::Tables& tables) {
  for (int q = 0; q < kOutputs; ++q) tables.biasMeans[cls][q] = static_cast<float>(fit.bias[q]);
  for (int t = 0; t < kTaps; ++t) {
    tables.biasMeans[cls][kOutputs + t] = static_cast<float>(fit.mean[t]);
    for (int q = 0; q < kOutputs; ++q) tables.coefs[cls][t][q] = static_cast<float>(fit.coef[t][q]);
  }
}

}  // namespace

// Runs in a fixed order: samples, centres, classes, then filters, each step using the one before.
// Seeds are constants, and main's --check compares the emitted text exactly, so even a small
// change in the arithmetic can show up there.
std::unique_ptr<ressyn::Tables> Train(std::FILE* log) {
  Samples samples;
  for (int i = 0; i < kImages; ++i) Collect(Synthesise(kImageSeed + i, kImageSize, kImageSize), samples);
  std::fprintf(log, "%zu classified pixels, %zu plane windows\n", samples.vectors.size(), samples.planes.size());

  auto tables = std::make_unique<ressyn::Tables>();
  std::array<double, kFeatures> mean{};
  for (const Vector& v : samples.vectors)
    for (int d = 0; d < kFeatures; ++d) mean[d] += v[d];
  for (int d = 0; d < kFeatures; ++d)
    tables->centres[0][d] = static_cast<float>(mean[d] / static_cast<double>(samples.vectors.size()));

  std::vector<Vector> points;
  // The division rounds down, so the points can exceed kClusterPoints: 100000 vectors give a
  // stride of 2 and 50000 points.
  const size_t stride = std::max<size_t>(1, samples.vectors.size() / kClusterPoints);
  for (size_t i = 0; i < samples.vectors.size(); i += stride) points.push_back(samples.vectors[i]);
  Rng rng(kClusterSeed);
  std::vector<Cluster> clusters = KMeans(points, kClasses - 1, rng);
  // A stable sort leaves clusters of equal size in the order KMeans gave them, so ties do not
  // depend on the library's sort.
  std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.size > b.size; });
  for (int k = 1; k < kClasses; ++k)
    for (int d = 0; d < kFeatures; ++d) tables->centres[k][d] = static_cast<float>(clusters[k - 1].centre[d]);

  // Needs all centres in place, class 0 included. FindClass decides on the stored float centres,
  // so a pixel may land in another class than its k-means cluster.
  std::vector<int> cls(samples.vectors.size());
  for (size_t i = 0; i < samples.vectors.size(); ++i) {
    float x[kFeatures];
    std::copy(samples.vectors[i].begin(), samples.vectors[i].end(), x);
    cls[i] = ressyn::FindClass(*tables, x).cls;
  }
  // These lists point into samples.planes, which must not grow from here on. The planes of a pixel
  // share its class, and one filter is fitted to all of them together.
  std::vector<std::vector<const PlaneSample*>> members(kClasses);
  std::vector<const PlaneSample*> all;
  for (const PlaneSample& s : samples.planes) {
    members[cls[s.vector]].push_back(&s);
    all.push_back(&s);
  }
  // Class 0's filter is never applied; it holds the overall fit, which also
  // stands in for classes with too few pixels to fit.
  const Fit overall = FitFilter(all);
  for (int k = 0; k < kClasses; ++k) {
    // A class with 199 windows takes the overall fit, one with 200 its own. The count is of plane
    // windows, so one pixel can add up to three.
    const bool own = k > 0 && members[k].size() >= kMinFitSamples;
    const Fit fit = own ? FitFilter(members[k]) : overall;
    Store(fit, k, *tables);
    std::fprintf(log, "class %2d: %7zu windows, ridge %g%s\n", k, members[k].size(), fit.ridge, own ? "" : " (overall fit)");
  }
  return tables;
}

}  // namespace train
