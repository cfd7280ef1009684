// GB/s of the row utilities on 640-byte and 5100-byte rows (a 600 dpi
// plane row of a letter page is about 5100 bytes at one bit per pixel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "csbytes.h"

namespace {

constexpr int kRows = 64;  // rows cycled through, so the data is not one hot row
constexpr size_t kSkew = 320;

enum class Op { IsAllZeros, IsAllFFs, Flip, Or, MergeOr };

template <Op op>
void BM_Row(benchmark::State& state) {
  const ULONG len = ULONG(state.range(0));
  // Blank rows (0 or 0xFF) with data in the first byte only, so the
  // trimming scans cross the whole row.
  const uint8_t blank = op == Op::IsAllFFs ? 0xFF : 0x00;
  std::vector<uint8_t> a(size_t(len) * kRows, blank), b(a.size(), 0x22), out(a.size() + kSkew, 0x11);
  // The destination sits off the sources' page offsets, so stores and loads
  // do not alias in the cache's 4 KiB sets.
  uint8_t* d = out.data() + kSkew;
  for (int r = 0; r < kRows; ++r) a[size_t(r) * len] = uint8_t(blank ^ 1);
  int r = 0;
  for (auto _ : state) {
    const size_t at = size_t(r) * len;
    if constexpr (op == Op::IsAllZeros) benchmark::DoNotOptimize(CSIsAllZeros(&a[at], len));
    if constexpr (op == Op::IsAllFFs) benchmark::DoNotOptimize(CSIsAllFFs(&a[at], len));
    if constexpr (op == Op::Flip) CSFlipMemory(&d[at], &a[at], len);
    if constexpr (op == Op::Or) CSOrMemory(&d[at], &a[at], len);
    if constexpr (op == Op::MergeOr) CSMergeOrMemory(&d[at], &a[at], &b[at], len);
    benchmark::ClobberMemory();
    r = (r + 1) % kRows;
  }
  const double bytes = double(state.iterations()) * len;
  state.SetBytesProcessed(int64_t(bytes));
  // GB (10^9 bytes) per second.
  state.counters["GB"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(BM_Row, Op::IsAllZeros)->Name("CSIsAllZeros")->Arg(640)->Arg(5100);
BENCHMARK_TEMPLATE(BM_Row, Op::IsAllFFs)->Name("CSIsAllFFs")->Arg(640)->Arg(5100);
BENCHMARK_TEMPLATE(BM_Row, Op::Flip)->Name("CSFlipMemory")->Arg(640)->Arg(5100);
BENCHMARK_TEMPLATE(BM_Row, Op::Or)->Name("CSOrMemory")->Arg(640)->Arg(5100);
BENCHMARK_TEMPLATE(BM_Row, Op::MergeOr)->Name("CSMergeOrMemory")->Arg(640)->Arg(5100);

}  // namespace
