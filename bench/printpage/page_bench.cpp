// The print path's pages from page description to port stream, all in this
// process as the spooler hosts the driver: the standard test page (a photo
// over the whole printable area at the page's full size plus a block of
// text, Letter, normal quality) from a PNG and from a PPM, the same page in
// draft and in best, a page of 50,000 small shapes, and the standard page
// on 1, 2 and 4 cores. Each case reports its figure beside its target:
//
//   standard page from a PNG  4 pages a second on one core, at most 64 MiB,
//                             a stream smaller than the method-2 one
//   draft                     at most 60 % of the normal PPM page's time
//   best                      at most 0.2 s on one core, a stream of at
//                             most 3.60 MB
//   50,000 shapes             at most 10 us a shape
//   4 cores                   at least 2.5 times the pages of one core (the
//                             PNG page; the PPM page beside it)
//
// Ratios are taken within one run (the build machine is shared), so run the
// whole program at once, pinned: taskset -c 0-3 bench/page_bench. Times are
// wall-clock times: the engines use more than one thread where they may.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench_pages.h"
#include "job_player.h"

namespace {

using benchpages::PageKind;

benchpages::Machine& TheMachine() {
  static benchpages::Machine machine;
  return machine;
}

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Seconds a page of each kind took, for the cases measured against another.
std::map<int, double>& SecondsPerPage() {
  static std::map<int, double> seconds;
  return seconds;
}

double ElapsedSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints the page in a loop; false (with the benchmark skipped) on failure.
bool PrintLoop(benchmark::State& state, PageKind kind, uint64_t* stream, double* seconds) {
  const benchpages::Machine& machine = TheMachine();
  if (!machine.Error().empty()) {
    state.SkipWithError(machine.Error().c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    brvprint::RunResult r = machine.Print(kind);
    if (!r.ok) {
      state.SkipWithError(("the job failed: " + r.error).c_str());
      return false;
    }
    *stream = r.portBytes.value_or(0);
  }
  *seconds = ElapsedSince(start) / double(state.iterations());
  state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = PeakMiB();
  state.counters["stream_bytes"] = double(*stream);
  return true;
}

void BM_StandardPage(benchmark::State& state) {
  const PageKind kind = state.range(0) ? PageKind::kPhotoPpm : PageKind::kPhotoPng;
  uint64_t stream = 0;
  double seconds = 0;
  if (!PrintLoop(state, kind, &stream, &seconds)) return;
  SecondsPerPage()[int(kind)] = seconds;
  static const uint64_t method2 = [] {
    brvprint::RunResult r = TheMachine().Print(PageKind::kPhotoPng, true);
    return r.ok ? r.portBytes.value_or(0) : 0;
  }();
  state.counters["method2_bytes"] = double(method2);
  state.counters["stream_vs_m2"] = method2 ? double(stream) / double(method2) : 0;
  if (kind == PageKind::kPhotoPng) state.counters["target_pages_per_s"] = 4;
}

// ppm:0 the photo from a PNG file, ppm:1 from a PPM file.
BENCHMARK(BM_StandardPage)->ArgName("ppm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Draft(benchmark::State& state) {
  uint64_t stream = 0;
  double seconds = 0;
  if (!PrintLoop(state, PageKind::kDraft, &stream, &seconds)) return;
  const auto normal = SecondsPerPage().find(int(PageKind::kPhotoPpm));
  if (normal != SecondsPerPage().end()) state.counters["vs_normal"] = seconds / normal->second;
  state.counters["target_vs_normal"] = 0.6;
}
BENCHMARK(BM_Draft)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Best(benchmark::State& state) {
  uint64_t stream = 0;
  double seconds = 0;
  if (!PrintLoop(state, PageKind::kBest, &stream, &seconds)) return;
  state.counters["target_s"] = 0.2;
  state.counters["target_stream_bytes"] = 3.60e6;
}
BENCHMARK(BM_Best)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Shapes(benchmark::State& state) {
  uint64_t stream = 0;
  double seconds = 0;
  if (!PrintLoop(state, PageKind::kShapes, &stream, &seconds)) return;
  state.counters["us_per_shape"] = seconds * 1e6 / benchpages::kShapeCount;
  state.counters["target_us_per_shape"] = 10;
}
BENCHMARK(BM_Shapes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The standard page with the process allowed the first n processors it was
// started on; the engines size their workers from that set. From a PPM the
// page shows the gain inside the driver alone: the PNG's inflating is one
// chain that ends before the driver plays the page back.
void BM_Cores(benchmark::State& state) {
  const int cores = int(state.range(0));
  const PageKind kind = state.range(1) ? PageKind::kPhotoPpm : PageKind::kPhotoPng;
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  if (CPU_COUNT(&all) < cores) {
    state.SkipWithError(("started on fewer than " + std::to_string(cores) + " processors").c_str());
    return;
  }
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cores; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++n;
    }
  sched_setaffinity(0, sizeof some, &some);
  uint64_t stream = 0;
  double seconds = 0;
  const bool printed = PrintLoop(state, kind, &stream, &seconds);
  sched_setaffinity(0, sizeof all, &all);
  if (!printed) return;
  static std::map<int, double> oneCore;
  if (cores == 1) oneCore[int(kind)] = seconds;
  const auto one = oneCore.find(int(kind));
  if (one != oneCore.end()) state.counters["vs_one_core"] = one->second / seconds;
  if (cores == 4) state.counters["target_vs_one_core"] = 2.5;
}
BENCHMARK(BM_Cores)->ArgNames({"cores", "ppm"})->Args({1, 0})->Args({2, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Answers yes to every piece and keeps nothing.
struct Drain : kmhalf::PieceSink {
  uint32_t Write(const uint8_t*, uint32_t size) override { return size; }
};

// The kernel-mode half's own share: the page read, decoded and turned into
// packets (both passes), with no driver behind it.
void BM_KernelHalfOnly(benchmark::State& state) {
  const benchpages::Machine& machine = TheMachine();
  if (!machine.Error().empty()) {
    state.SkipWithError(machine.Error().c_str());
    return;
  }
  const brvprint::Description& page = machine.Page(state.range(0) ? PageKind::kPhotoPpm : PageKind::kPhotoPng);
  uint64_t bytes = 0;
  for (auto _ : state) {
    Drain drain;
    brvprint::JobPlayer player(drain);
    if (!player.PlayPage(page.pages.front(), machine.Geometry())) {
      state.SkipWithError(player.Error().c_str());
      return;
    }
    bytes = player.BytesSent();
  }
  state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = PeakMiB();
  state.counters["packet_bytes"] = double(bytes);
}

BENCHMARK(BM_KernelHalfOnly)->ArgName("ppm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
