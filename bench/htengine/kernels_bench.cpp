// The diffusion kernels on rows of a Letter page's width at 300 dpi, rows of
// smooth tones with a little noise, in both directions by turns. Reports
// plane pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kernels.h"

namespace {

using namespace htengine;

constexpr int kWidth = 2550;

struct Plane {
  std::vector<uint8_t> tone, codes;
  std::vector<int32_t> error;
  LevelTables tables;
  Plane(int width, int levels, int seed) : tone(PaddedWidth(width)), codes(PaddedWidth(width)), error(width + 2) {
    MakeLevelTables(levels, tables);
    std::mt19937 random(seed);
    for (int x = 0; x < width; ++x) tone[x] = static_cast<uint8_t>(std::clamp(x * 255 / width + int(random() % 9) - 4, 0, 255));
  }
  DiffusionRow Row(int width) { return DiffusionRow{tone.data(), error.data(), codes.data(), width}; }
};

// One two-level row alone.
void BM_DiffuseTwo(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Plane p(width, 2, 1);
  bool leftward = false;
  for (auto _ : state) {
    DiffuseTwo(p.tone.data(), p.error.data(), width, leftward, p.tables, p.codes.data());
    leftward = !leftward;
    benchmark::DoNotOptimize(p.codes.data());
  }
  state.SetItemsProcessed(state.iterations() * width);
}
BENCHMARK(BM_DiffuseTwo)->Arg(kWidth)->Arg(2 * kWidth);

// Rows of `rows` planes of `levels` levels through one pass.
void BM_DiffuseGroup(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), levels = static_cast<int>(state.range(1));
  std::vector<Plane> planes;
  for (int k = 0; k < rows; ++k) planes.emplace_back(kWidth, levels, k);
  std::vector<DiffusionRow> group;
  std::vector<const LevelTables*> tables;
  for (Plane& p : planes) {
    group.push_back(p.Row(kWidth));
    tables.push_back(&p.tables);
  }
  bool leftward = false;
  for (auto _ : state) {
    DiffuseMultiGroup(group.data(), tables.data(), rows, leftward);
    leftward = !leftward;
    benchmark::DoNotOptimize(planes[0].codes.data());
  }
  state.SetItemsProcessed(state.iterations() * rows * kWidth);
}
BENCHMARK(BM_DiffuseGroup)->ArgNames({"rows", "levels"})
    ->Args({1, 2})->Args({1, 4})->Args({1, 8})->Args({2, 2})->Args({2, 4})->Args({3, 4})->Args({4, 2})->Args({4, 4})->Args({4, 8});

// Two two-level rows of different planes through one pass.
void BM_DiffuseTwoPair(benchmark::State& state) {
  Plane a(kWidth, 2, 1), b(kWidth, 2, 2);
  bool leftward = false;
  for (auto _ : state) {
    DiffuseTwoPair(a.Row(kWidth), b.Row(kWidth), leftward, a.tables);
    leftward = !leftward;
    benchmark::DoNotOptimize(a.codes.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kWidth);
}
BENCHMARK(BM_DiffuseTwoPair);

}  // namespace

BENCHMARK_MAIN();
