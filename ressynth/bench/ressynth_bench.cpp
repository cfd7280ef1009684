// DoResSyn throughput in source megapixels per second on three kinds of page
// content: flat (the replication path only), mixed (gradients, soft edges,
// text-like strokes and noise, as on a typical page) and noise (every pixel
// busy and classified: the worst case).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include <ressynth/ressynth.h>

#include "test_image.h"

namespace {

using ressyn::testing::PlaneImage;

constexpr int kRows = 512, kColumns = 512;

void Paint(PlaneImage& image, int kind) {
  std::mt19937 random(7);
  for (int r = 0; r < image.rows(); ++r) {
    for (int c = 0; c < image.columns(); ++c) {
      for (int p = 0; p < 3; ++p) {
        int v = 128;
        if (kind == 1) {
          v = 60 + (r + 2 * c) / 8 + 20 * p;                        // gradient
          if ((r - 200) * (r - 200) + (c - 260) * (c - 260) < 90 * 90) v = 200 - 30 * p;  // disc
          if (r % 24 < 12 && c % 9 < 2 && c > 300) v = 30;          // strokes
          v += static_cast<int>(random() % 7) - 3;                   // sensor noise
        } else if (kind == 2) {
          v = static_cast<int>(random() % 256);
        }
        image.at(p, r, c) = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
}

void BM_DoResSyn(benchmark::State& state) {
  PlaneImage source(kRows, kColumns);
  Paint(source, static_cast<int>(state.range(0)));
  PlaneImage destination(2 * (kRows - 4), 2 * (kColumns - 4));
  for (auto _ : state) {
    DoResSyn(&source.descriptor(), &destination.descriptor());
    benchmark::DoNotOptimize(destination.at(0, 0, 0));
    benchmark::ClobberMemory();
  }
  const double megapixels = (kRows - 4) * (kColumns - 4) / 1e6;
  state.counters["source_MP/s"] =
      benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DoResSyn)->ArgName("flat_mixed_noise")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
