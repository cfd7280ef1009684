// Block-transfer row kernels over 24-bit band rows (three 8-bit planes of a
// Letter width at 600 dpi), reported as bytes of destination per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rop_rows.h"

namespace {

void BM_RopRows(benchmark::State& state) {
  const auto code = static_cast<uint8_t>(state.range(0));
  const size_t count = static_cast<size_t>(state.range(1));
  std::mt19937 rng(1);
  std::vector<uint8_t> src(count * 3), pat(count * 3), dst(count * 3);
  for (auto* v : {&src, &pat, &dst})
    for (auto& b : *v) b = static_cast<uint8_t>(rng());
  const render24::RopProgram program = render24::PrepareRop(code);
  std::vector<uint8_t> scratch(render24::RopScratchBytes(program, count) + 1);
  for (auto _ : state) {
    for (int plane = 0; plane < 3; ++plane) {
      render24::RunRopPlane(program, dst.data() + plane * count, src.data() + plane * count,
                            pat.data() + plane * count, count, scratch.data());
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * 3));
}

BENCHMARK(BM_RopRows)->ArgsProduct({{0xCC, 0xF0, 0x66, 0xB8, 0x17}, {640, 5100}});

}  // namespace

BENCHMARK_MAIN();
