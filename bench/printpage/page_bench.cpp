// The standard test page from page description to port stream: a photo over
// the whole printable area at the page's full size plus a block of text,
// Letter, normal quality, through the spooler, the graphics driver, the core,
// the halftoning engine and the encapsulator, all in this process as the
// spooler hosts the driver. Reports pages per second, the process's peak
// resident memory and the stream's size, beside the size of the same page
// from a printer whose capability file allows compression method 2 alone.
//
// Targets on one core: 4 pages a second, at most 64 MiB, a stream smaller
// than the method-2 one.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "cap_database.h"
#include "cap_format.h"
#include "cap_image.h"
#include "job_player.h"
#include "model_install.h"
#include "photo_synth.h"
#include "print_job.h"
#include "print_run.h"

namespace {

constexpr const char16_t* kDriver = u"Brevant 1400C";
constexpr uint8_t kMethod2Only = 0x04;

WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

bool SetText(const char16_t* printer, const char16_t* value, const std::u16string& text) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(W(printer), &h, &d)) return false;
  const DWORD r = SetPrinterDataW(h, W(value), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.data())),
                                  DWORD(text.size() * 2));
  ClosePrinter(h);
  return r == ERROR_SUCCESS;
}

// A printer of the first model printing into a file of the machine, set
// up as the installer leaves it.
bool AddPrinter(const char16_t* name, const char16_t* port, const char16_t* capabilityFile) {
  PORT_INFO_1W p{W(port)};
  if (!AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&p), W(u"Local Port"))) return false;
  PRINTER_INFO_2W info{};
  info.pPrinterName = W(name);
  info.pPortName = W(port);
  info.pDriverName = W(kDriver);
  info.pPrintProcessor = W(u"BrvPrint");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!h) return false;
  ClosePrinter(h);
  return SetText(name, u"Printer Model Name", u"Brevant 1400C") &&
         SetText(name, u"Install Time", u"Wed Jan 02 02:03:55 1980") &&
         SetText(name, u"SPLUserModePrinterDriver", u"ddipers.DLL") &&
         SetText(name, u"QZCFileName", capabilityFile);
}

// The records of a capability file image, in index order.
std::vector<std::pair<uint32_t, captest::Bytes>> Records(const captest::Bytes& f) {
  auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
  std::vector<std::pair<uint32_t, captest::Bytes>> out;
  for (uint32_t i = 0, n = u32(12); i < n; ++i) {
    const uint32_t off = u32(16 + 12 * i), size = u32(20 + 12 * i), type = u32(24 + 12 * i);
    out.emplace_back(type, captest::Bytes(f.begin() + 12 + off, f.begin() + 12 + off + size));
  }
  return out;
}

struct Road {
  plat::testing::TempRoot root;
  std::string error;
  brvprint::Description page;     // the photo as a PNG
  brvprint::Description rawPage;  // the same photo as a PPM, with no inflate to pay
  uint64_t method2Bytes = 0;

  Road() {
    plat::machine::Set("Country", "1");
    if (!Setup()) std::fprintf(stderr, "page_bench: %s\n", error.c_str());
  }
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }

  bool Setup() {
    std::ifstream in(BENCH_MODEL_FILE, std::ios::binary);
    const captest::Bytes model{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (model.empty() || !capdb::InstallModel(model, "BRV1400.QZC", error)) return Fail("model file: " + error);
    auto records = Records(model);
    for (auto& [type, bytes] : records)
      if (type == kCapMainRecord) bytes[capfmt::kOption2] = kMethod2Only;
    captest::WriteFile("C:\\WINNT\\BRVM2.QZC", captest::Image(records));

    DRIVER_INFO_3W d{};
    d.cVersion = 2;
    d.pName = W(kDriver);
    d.pDriverPath = W(u"ddipers.DLL");
    d.pDataFile = W(u"BRV1400.QZC");
    d.pConfigFile = W(u"brvnoui.DLL");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)) ||
        !AddPrinter(u"Bench", u"C:\\bench.prn", u"BRV1400.QZC") ||
        !AddPrinter(u"Method2", u"C:\\method2.prn", u"BRVM2.QZC"))
      return Fail("printer set-up failed, error " + std::to_string(GetLastError()));

    // The page's own geometry gives the photo's size.
    auto job = brvprint::PrinterJob::Open(u"Bench", &error);
    NTDEVMODE dm;
    brvprint::PageGeometry g;
    brvprint::JobSettings settings;
    settings.quality = 1;
    settings.paper = 1;
    if (!job || !job->DevMode(settings, std::nullopt, std::nullopt, &dm, &error) ||
        !job->Geometry(dm, &g, &error))
      return false;
    job.reset();
    const std::string folder = root.path() + "/bench";
    std::string text = "job quality=normal paper=letter\npage\nimage PHOTO 0 0 100% 100%\n";
    for (int line = 0; line < 30; ++line)
      text += "text 0.5in " + std::to_string(1.0 + 0.2 * line) +
              "in \"The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs.\" "
              "face=\"DejaVu Sans\" size=10\n";
    if (plat::testing::ModuleDir().empty()) return Fail("no module folder");
    std::filesystem::create_directories(folder);
    const size_t at = text.find("PHOTO");
    std::ofstream(folder + "/page.page") << text.substr(0, at) + "photo.png" + text.substr(at + 5);
    std::ofstream(folder + "/raw.page") << text.substr(0, at) + "photo.ppm" + text.substr(at + 5);
    if (!samples::WritePhotoPng(folder + "/photo.png", g.width, g.height, 6, &error)) return false;
    {
      std::ofstream ppm(folder + "/photo.ppm", std::ios::binary);
      ppm << "P6\n" << g.width << " " << g.height << "\n255\n";
      std::vector<uint8_t> row(size_t(g.width) * 3);
      for (int32_t y = 0; y < g.height; ++y) {
        samples::PhotoRow(g.width, g.height, y, row.data());
        ppm.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
    }
    auto png = brvprint::LoadInputs({folder + "/page.page"}, &error);
    auto raw = brvprint::LoadInputs({folder + "/raw.page"}, &error);
    if (!png || !raw) return false;
    page = std::move(*png);
    rawPage = std::move(*raw);

    brvprint::RunOptions options;
    options.printer = u"Method2";
    // (the page is kept even when the road cannot print it yet)
    brvprint::RunResult m2 = brvprint::PrintDescription(page, options);
    if (!m2.ok) return Fail("method-2 printer: " + m2.error);
    method2Bytes = m2.portBytes.value_or(0);
    return true;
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

void BM_StandardPage(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  brvprint::RunOptions options;
  options.printer = u"Bench";
  const brvprint::Description& page = state.range(0) ? road.rawPage : road.page;
  uint64_t stream = 0;
  for (auto _ : state) {
    brvprint::RunResult r = brvprint::PrintDescription(page, options);
    if (!r.ok) {
      state.SkipWithError(("the job failed: " + r.error).c_str());
      return;
    }
    stream = r.portBytes.value_or(0);
  }
  state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = PeakMiB();
  state.counters["stream_bytes"] = double(stream);
  state.counters["method2_bytes"] = double(road.method2Bytes);
  state.counters["stream_vs_m2"] = road.method2Bytes ? double(stream) / double(road.method2Bytes) : 0;
}

// ppm:0 the photo from a PNG file, ppm:1 from a PPM file.
BENCHMARK(BM_StandardPage)->ArgName("ppm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Answers yes to every piece and keeps nothing.
struct Drain : kmhalf::PieceSink {
  uint32_t Write(const uint8_t*, uint32_t size) override { return size; }
};

// The kernel-mode half's own share: the page read, decoded and turned into
// packets (both passes), with no driver behind it.
void BM_KernelHalfOnly(benchmark::State& state) {
  Road& road = TheRoad();
  if (road.page.pages.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  brvprint::PageGeometry g;
  {
    std::string error;
    auto job = brvprint::PrinterJob::Open(u"Bench", &error);
    NTDEVMODE dm;
    if (!job || !job->DevMode(road.page.job, std::nullopt, std::nullopt, &dm, &error) ||
        !job->Geometry(dm, &g, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const brvprint::Description& page = state.range(0) ? road.rawPage : road.page;
  uint64_t bytes = 0;
  for (auto _ : state) {
    Drain drain;
    brvprint::JobPlayer player(drain);
    if (!player.PlayPage(page.pages.front(), g)) {
      state.SkipWithError(player.Error().c_str());
      return;
    }
    bytes = player.BytesSent();
  }
  state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = PeakMiB();
  state.counters["packet_bytes"] = double(bytes);
}

BENCHMARK(BM_KernelHalfOnly)->ArgName("ppm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
