// Methods 2, 3 and 9 on the rows of a Letter photo page as the halftoning
// engine makes them: the sample photo over the whole 8.5 x 11 inch page,
// colour planes at 300 dpi, black at 600 dpi, in bands of 64 source rows.
// Each slot of the engine's output raster is a plane row sequence with a
// seed row of its own. Reported: the compressed bytes of each method
// ("m2_bytes", "m3_bytes", "m9_bytes") and method 9 against method 2
// ("m9_vs_m2"); the time is that of the three encoders over the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <htengine.h>
#include <plat/testing.h>

#include "fake_caller.h"
#include "pcl/raster_compression.h"
#include "photo_synth.h"

namespace {

using httest::Engine;
using httest::FakeCaller;

constexpr int kWidth = 2550, kHeight = 3300, kBand = 64;

// Per slot, the rows in page order.
using SlotRows = std::vector<std::vector<std::vector<uint8_t>>>;

bool HalftonedPage(uint32_t quality, int levels, SlotRows* slots) {
  plat::testing::TempRoot root;
  Engine engine;
  if (!engine.Load(u"htengine2.DLL", "HT")) return false;
  HalftoneCallbacks callbacks = FakeCaller::Callbacks();
  uint32_t slot = 0, world = 0;
  engine.InitWorld(&slot, &world, 0);
  engine.SetHTCB(world, &callbacks, 0);
  engine.StartJob(world, nullptr);
  FakeCaller caller(HT_INPUT_RGB8, kWidth);
  caller.AddRgbRows(kBand, 0, 0, 0);
  std::vector<PlaneDescriptor> planes = httest::Kcmy(levels, 600);
  caller.Layout(planes, 300);
  HalftoneConfig config = httest::Config(planes, HT_INPUT_RGB8, quality);
  std::vector<uint8_t> rgb(size_t(kWidth) * 3);
  engine.StartPage(world, nullptr);
  for (int top = 0; top < kHeight; top += kBand) {
    const int rows = std::min(kBand, kHeight - top);
    for (int r = 0; r < rows; ++r) {
      samples::PhotoRow(kWidth, kHeight, top + r, rgb.data());
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < 3; ++k) caller.Row(k, r)[x] = rgb[size_t(x) * 3 + size_t(k)];
    }
    caller.sent.clear();
    caller.Rewind();
    engine.SetConfiguration(world, &config, &caller);
    if (engine.HalfToneBand(world, rows, &caller) < 0) return false;
    for (const auto& row : caller.sent) {
      if (slots->size() < row.size()) slots->resize(row.size());
      for (size_t s = 0; s < row.size(); ++s) (*slots)[s].push_back(row[s].bytes);
    }
  }
  engine.EndPage(world, nullptr);
  engine.EndJob(world, nullptr);
  engine.DeinitWorld(&slot, 0);
  return true;
}

void Encoders(benchmark::State& state) {
  SlotRows slots;
  if (!HalftonedPage(uint32_t(state.range(0)), int(state.range(1)), &slots) || slots.empty()) {
    state.SkipWithError("the engine did not halftone the page");
    return;
  }
  uint64_t bytes[3] = {}, input = 0;
  for (auto _ : state) {
    std::fill(std::begin(bytes), std::end(bytes), 0);
    input = 0;
    for (const auto& rows : slots) {
      const size_t n = rows.front().size();
      std::vector<uint8_t> scratch(n), out(2 * n), seed3(n, 0), seed9(n, 0);
      for (const auto& row : rows) {
        const auto count = int16_t(row.size());
        input += row.size();
        bytes[0] += pcl::EncodePackBits(count, row.data(), scratch.data(), out.data());
        bytes[1] += pcl::EncodeDeltaRow(count, row.data(), scratch.data(), seed3.data(), out.data());
        std::memcpy(seed3.data(), row.data(), row.size());
        bytes[2] += pcl::EncodeReplacementDelta(count, row.data(), scratch.data(), seed9.data(), out.data());
        std::memcpy(seed9.data(), row.data(), row.size());
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["input_bytes"] = double(input);
  state.counters["m2_bytes"] = double(bytes[0]);
  state.counters["m3_bytes"] = double(bytes[1]);
  state.counters["m9_bytes"] = double(bytes[2]);
  state.counters["m9_vs_m2"] = double(bytes[2]) / double(bytes[0]);
}

// Quality 2 (draft: threshold array) and 1 (normal: error diffusion), at 2 and
// 4 levels.
BENCHMARK(Encoders)->Args({2, 2})->Args({1, 2})->Args({2, 4})->Args({1, 4})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
