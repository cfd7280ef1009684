// A named mutex opened, taken, released and closed again, the driver's round
// around every piece it is handed (tens of thousands for a page of many small
// shapes), with no other process holding the name: the process keeps the
// closed mutex's files, so a round costs one status call; and the same with
// one handle kept open all along, which costs no system call at all.
#include <benchmark/benchmark.h>

#include <nt/kernel.h>
#include <plat/testing.h>

namespace {

void Round(benchmark::State& state, bool keepOne) {
  plat::testing::TempRoot root;
  HANDLE kept = keepOne ? CreateMutexW(nullptr, FALSE, u"BenchMutex") : nullptr;
  for (auto _ : state) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"BenchMutex");
    if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) {
      state.SkipWithError("the mutex failed");
      break;
    }
    ReleaseMutex(m);
    CloseHandle(m);
  }
  if (kept) CloseHandle(kept);
  state.counters["rounds_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MutexRound(benchmark::State& state) { Round(state, false); }
void BM_MutexRoundWhileHeld(benchmark::State& state) { Round(state, true); }

BENCHMARK(BM_MutexRound);
BENCHMARK(BM_MutexRoundWhileHeld);

}  // namespace
