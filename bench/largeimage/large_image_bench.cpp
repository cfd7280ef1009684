// Images as large as an application sends, printed from their files to the
// port's file in this process (the spooler hosts the driver here): a
// 30000 x 30000 PNG fitted to a Letter page and a 60000 x 1000 one in a
// 7-inch strip, normal quality. Reports seconds per image and the process's
// peak resident memory, which must stay within the whole-page benchmark's
// 64 MiB: the image is reduced to its rectangle as it is read, so no stage
// holds it whole. Measure with a build without sanitizers.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "bench_pages.h"
#include "flat_png.h"
#include "print_run.h"

namespace {

struct Road {
  plat::testing::TempRoot root;
  std::string error;

  Road() {
    if (!Setup() && error.empty()) error = "set-up failed";
  }

  bool Setup() {
    return benchpages::InstallModelAndDriver(&error) && benchpages::AddBenchPrinter(u"Large", u"C:\\large.prn");
  }
};

Road& TheRoad() {
  static Road road;
  return road;
}

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void BM_LargeImage(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
  const std::string folder = road.root.path();
  const std::string png = folder + "/large-" + std::to_string(width) + ".png";
  if (!brvprint_test::WriteFlatPng(png, width, height, 90, 140, 200)) {
    state.SkipWithError("cannot write the image");
    return;
  }
  const std::string page = folder + "/large-" + std::to_string(width) + ".page";
  std::ofstream(page) << "job quality=normal paper=letter\npage\nimage " << png
                      << (height < width / 10 ? " 0.5in 1in 7in auto\n" : "\n");
  std::string error;
  auto description = brvprint::LoadInputs({page}, &error);
  if (!description) {
    state.SkipWithError(error.c_str());
    return;
  }
  brvprint::RunOptions options;
  options.printer = u"Large";
  for (auto _ : state) {
    const brvprint::RunResult r = brvprint::PrintDescription(*description, options);
    if (!r.ok) {
      state.SkipWithError(("the job failed: " + r.error).c_str());
      return;
    }
  }
  state.counters["megapixels"] = double(width) * height / 1e6;
  state.counters["peak_MiB"] = PeakMiB();
}

BENCHMARK(BM_LargeImage)->Args({30000, 30000})->Args({60000, 1000})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
