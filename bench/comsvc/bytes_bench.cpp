// GB/s of the row utilities on 640-byte and 5100-byte rows (a 600 dpi
// plane row of a letter page is about 5100 bytes at one bit per pixel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "csbytes.h"

namespace {

constexpr int kRows = 64;  // rows cycled through, so the data is not one hot row

struct Rows {
  explicit Rows(ULONG len, uint8_t fill, uint8_t last) : len(len), a(size_t(len) * kRows, fill) {
    b = a;
    d = a;
    // Data near the start only: the trimming scans cross the whole row.
    for (int r = 0; r < kRows; ++r) a[size_t(r) * len] = last;
  }
  uint8_t* row(std::vector<uint8_t>& v, int r) { return v.data() + size_t(r) * len; }
  ULONG len;
  std::vector<uint8_t> a, b, d;
};

// Reported as GB (10^9 bytes) per second.
void Report(benchmark::State& state, ULONG len) {
  double bytes = double(state.iterations()) * len;
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["GB"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate);
}

void BM_IsAllZeros(benchmark::State& state) {
  Rows rows(ULONG(state.range(0)), 0x00, 0x01);
  int r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CSIsAllZeros(rows.row(rows.a, r), rows.len));
    r = (r + 1) % kRows;
  }
  Report(state, rows.len);
}

void BM_IsAllFFs(benchmark::State& state) {
  Rows rows(ULONG(state.range(0)), 0xFF, 0x00);
  int r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CSIsAllFFs(rows.row(rows.a, r), rows.len));
    r = (r + 1) % kRows;
  }
  Report(state, rows.len);
}

void BM_FlipMemory(benchmark::State& state) {
  Rows rows(ULONG(state.range(0)), 0x5A, 0x5A);
  int r = 0;
  for (auto _ : state) {
    CSFlipMemory(rows.row(rows.d, r), rows.row(rows.a, r), rows.len);
    benchmark::ClobberMemory();
    r = (r + 1) % kRows;
  }
  Report(state, rows.len);
}

void BM_OrMemory(benchmark::State& state) {
  Rows rows(ULONG(state.range(0)), 0x11, 0x11);
  int r = 0;
  for (auto _ : state) {
    CSOrMemory(rows.row(rows.d, r), rows.row(rows.a, r), rows.len);
    benchmark::ClobberMemory();
    r = (r + 1) % kRows;
  }
  Report(state, rows.len);
}

void BM_MergeOrMemory(benchmark::State& state) {
  Rows rows(ULONG(state.range(0)), 0x22, 0x22);
  int r = 0;
  for (auto _ : state) {
    CSMergeOrMemory(rows.row(rows.d, r), rows.row(rows.a, r), rows.row(rows.b, r), rows.len);
    benchmark::ClobberMemory();
    r = (r + 1) % kRows;
  }
  Report(state, rows.len);
}

BENCHMARK(BM_IsAllZeros)->Arg(640)->Arg(5100);
BENCHMARK(BM_IsAllFFs)->Arg(640)->Arg(5100);
BENCHMARK(BM_FlipMemory)->Arg(640)->Arg(5100);
BENCHMARK(BM_OrMemory)->Arg(640)->Arg(5100);
BENCHMARK(BM_MergeOrMemory)->Arg(640)->Arg(5100);

}  // namespace
