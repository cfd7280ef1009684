// A Letter page through the engine's callbacks: colour planes at 300 dpi,
// black at 600 dpi, from a 300 dpi RGB source in bands of 64 rows. Reports
// plane pixels per second (every pixel of every plane the engine writes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <htengine.h>
#include <plat/testing.h>

#include "fake_caller.h"

namespace {

using httest::Engine;
using httest::FakeCaller;

constexpr int kWidth = 2550, kHeight = 3300, kBand = 64;  // 8.5 x 11 inches at 300 dpi

void HalftonePage(benchmark::State& state) {
  const uint32_t quality = static_cast<uint32_t>(state.range(0));
  const int levels = static_cast<int>(state.range(1));
  plat::testing::TempRoot root;
  Engine engine;
  if (!engine.Load(u"htengine2.DLL", "HT")) {
    state.SkipWithError("htengine2 did not load");
    return;
  }
  HalftoneCallbacks callbacks = FakeCaller::Callbacks();
  uint32_t slot = 0, world = 0;
  engine.InitWorld(&slot, &world, 0);
  engine.SetHTCB(world, &callbacks, 0);
  engine.StartJob(world, nullptr);

  // One band of page-like content: gradients with a little noise.
  FakeCaller caller(HT_INPUT_RGB8, kWidth);
  caller.AddRgbRows(kBand, 0, 0, 0);
  std::mt19937 random(3);
  for (int r = 0; r < kBand; ++r)
    for (int x = 0; x < kWidth; ++x) {
      const int n = static_cast<int>(random() % 9) - 4;
      caller.Row(0, r)[x] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + n, 0, 255));
      caller.Row(1, r)[x] = static_cast<uint8_t>(std::clamp(255 - x * 200 / kWidth + n, 0, 255));
      caller.Row(2, r)[x] = static_cast<uint8_t>(std::clamp(60 + r * 2 + n, 0, 255));
    }
  caller.record = false;
  std::vector<PlaneDescriptor> planes = httest::Kcmy(levels, 600);
  caller.Layout(planes, 300);
  HalftoneConfig config = httest::Config(planes, HT_INPUT_RGB8, quality);

  for (auto _ : state) {
    engine.StartPage(world, nullptr);
    for (int top = 0; top < kHeight; top += kBand) {
      const int rows = std::min(kBand, kHeight - top);
      caller.Rewind();
      engine.SetConfiguration(world, &config, &caller);
      if (engine.HalfToneBand(world, rows, &caller) < 0) state.SkipWithError("band failed");
    }
    engine.EndPage(world, nullptr);
    benchmark::DoNotOptimize(caller.checksum);
  }
  const double planePixels = 3.0 * kWidth * kHeight + 4.0 * kWidth * kHeight;
  state.counters["plane_pixels_per_s"] = benchmark::Counter(planePixels, benchmark::Counter::kIsIterationInvariantRate);
  engine.EndJob(world, nullptr);
  engine.DeinitWorld(&slot, 0);
}

// Quality 2 (draft: threshold array) and 1 (normal: error diffusion), at 2 and
// 4 levels.
BENCHMARK(HalftonePage)->Args({2, 2})->Args({1, 2})->Args({2, 4})->Args({1, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
