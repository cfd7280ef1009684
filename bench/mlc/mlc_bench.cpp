// MB/s, packets per second and CPU time per MB of an MLC stream write on
// the host. "Host" writes to a port whose backend is a file (/dev/null), on a
// link whose credit never runs out, so it measures only the host's own work
// per packet; "PrinterSim" writes through the simulated printer's MLC half
// (its state kept in files), so it shows the whole path a test exercises.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <nt/module.h>
#include <p1284mlc/p1284mlc.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <printersim/mlc.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"

namespace {

using namespace mlc;

constexpr size_t kStream = 10 * 1024 * 1024;
constexpr size_t kChunk = 60 * 1024;  // a write takes at most 0xFFFF bytes

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A stream channel in slot 0 of LPT1 on a link set up by hand.
WORD HandMadeChannel() {
  PerPortInfo* p = ObtainPPI(0);
  p->fMlcInitDone = 1;
  p->hSocketInfoArray = AllocMLCCheck(0, sizeof(SocketInfo));
  p->bSocketInfoCount = 1;
  *static_cast<SocketInfo*>(LockMLCCheck(0, p->hSocketInfoArray)) = SocketInfo{2, 3, 3, 0, 1020, 1018, 0, 0};
  UnlockMLCCheck(0, p->hSocketInfoArray);
  const LONG slot = AllocateSpaceForChannel(0, p, MLC_STREAM_CHANNEL);
  ChannelRef r(0, BYTE(slot));
  r.get()[1] = 2;
  r.get()[2] = BYTE(0x80 + slot);
  r.stream()->fOpen = 1;
  ReleasePPI(0);
  return WORD(0x80 + slot);
}

void Report(benchmark::State& state, size_t bytes, size_t packets, double cpu) {
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
  state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / (double(bytes) / (1024.0 * 1024.0));
}

void BM_StreamHost(benchmark::State& state) {
  plat::testing::TempRoot root;
  std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=file\nPath=/dev/null\n";
  ProcessAttach(GetModuleHandleW(nullptr));
  const WORD h = HandMadeChannel();
  const std::vector<BYTE> data(kChunk, 0x5A);
  size_t bytes = 0, packets = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    for (size_t sent = 0; sent < kStream; sent += kChunk) {
      {
        ChannelRef r(0, BYTE(h - 0x80));
        r.stream()->wHostHtoPCredits = 0xFFFF;
      }
      const LONG n = MLCWrite(h, data.data(), LONG(kChunk), 0, 0);
      if (n != LONG(kChunk)) {
        state.SkipWithError(("short write " + std::to_string(n)).c_str());
        break;
      }
      packets += (kChunk + 1019) / 1020;
    }
    cpu += CpuSeconds() - start;
    bytes += kStream;
  }
  Report(state, bytes, packets, cpu);
  StartAllOverAgain(0, FALSE);
  ProcessDetach();
}
BENCHMARK(BM_StreamHost)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamPrinterSim(benchmark::State& state) {
  plat::testing::TempRoot root;
  std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
  ProcessAttach(GetModuleHandleW(nullptr));
  const size_t total = size_t(state.range(0));
  const std::vector<BYTE> data(kChunk, 0xA5);
  size_t bytes = 0, packets = 0;
  double cpu = 0;
  for (auto _ : state) {
    WORD h = 0;
    if (MLCOpenChannel(0, printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, nullptr, &h, nullptr, 0, 0, nullptr,
                       nullptr) != MLC_SUCCESS) {
      state.SkipWithError("open failed");
      break;
    }
    const double start = CpuSeconds();
    for (size_t sent = 0; sent < total;) {
      const LONG n = MLCWrite(h, data.data(), LONG(std::min(kChunk, total - sent)), 1, 10000);
      if (n <= 0) {
        state.SkipWithError(("write failed " + std::to_string(n)).c_str());
        break;
      }
      sent += size_t(n);
      packets += (size_t(n) + 1025) / 1026;
    }
    cpu += CpuSeconds() - start;
    bytes += total;
    MLCCloseChannel(h);
  }
  Report(state, bytes, packets, cpu);
  KillHiddenExe();
  ProcessDetach();
}
BENCHMARK(BM_StreamPrinterSim)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
