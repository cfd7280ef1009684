// Round trips per second and the latency's median and 99th percentile of
// GET and SET requests of a polling client in this process, through the
// manager window in the companion program (another process) and the
// simulated printer's PML half. The printer keeps its state in files of the
// machine root, written in place for every message; run with TMPDIR on a
// memory file system (/dev/shm) to see the host's side without the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include <nt/module.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "mlc_internal.h"
#include "pml_internal.h"

namespace {

constexpr int kRoundTrips = 10000;
const BYTE kObject[] = {1, 4, 1, 2, 20};

void BM_RoundTrips(benchmark::State& state) {
  const bool set = state.range(0) != 0;
  plat::testing::TempRoot root;
  std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
  mlc::ProcessAttach(GetModuleHandleW(nullptr));
  pml::ProcessAttach(GetModuleHandleW(nullptr));
  WORD client = 0;
  if (PMLRegister(0, nullptr, 0, nullptr, &client) != PML_SUCCESS) state.SkipWithError("register failed");
  std::vector<double> latency;
  latency.reserve(kRoundTrips);
  for (auto _ : state) {
    for (int i = 0; i < kRoundTrips && client; ++i) {
      BYTE value[4] = {BYTE(i), BYTE(i >> 8), 0, 0}, type = 0;
      WORD length = 0;
      const auto start = std::chrono::steady_clock::now();
      const LONG r = set ? PMLSetObjectValue(client, kObject, sizeof kObject, value, PML_TYPE_UNSIGNED, 4, value, 4,
                                             &length)
                         : PMLGetObjectValue(client, kObject, sizeof kObject, value, 4, &type, &length);
      latency.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      if (r < 0) {
        state.SkipWithError(("request failed " + std::to_string(r)).c_str());
        break;
      }
    }
  }
  if (!latency.empty()) {
    std::sort(latency.begin(), latency.end());
    double total = 0;
    for (double l : latency) total += l;
    state.counters["round_trips/s"] = double(latency.size()) / (total / 1e6);
    state.counters["median_us"] = latency[latency.size() / 2];
    state.counters["p99_us"] = latency[latency.size() * 99 / 100];
  }
  if (client) PMLUnRegister(client);
  mlc::KillHiddenExe();
  pml::ProcessDetach();
  mlc::ProcessDetach();
}
BENCHMARK(BM_RoundTrips)->ArgName("set")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
