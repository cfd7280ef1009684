// How soon the port sees a job: a job of ten standard photo pages (the photo
// as a PPM over the whole printable area, Letter, normal quality) through
// the spooler, the graphics driver, the core and the encapsulator, printing
// into a file port, all in this process as the spooler hosts the driver. A
// watcher thread notes when the port file first grows and how much the
// spool folder holds at most.
//
// Reports the time to the first page's bytes beside the time of a whole
// one-page job and the job's time per page (target: the first page's bytes
// within one page's time of the job's start), the most the spool folder
// held, and the kernel's share of the one-page job's time on its thread
// (target: at most 5 %); and the spooler's own time and kernel time for a
// photo page's stream.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "bench_pages.h"
#include "photo_synth.h"
#include "print_job.h"
#include "print_run.h"

namespace {

constexpr const char16_t* kDriver = u"Brevant 1400C";
constexpr const char16_t* kPrinter = u"Bench";
constexpr int kPages = 10;

using Clock = std::chrono::steady_clock;

WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

uint64_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

uint64_t FolderBytes(const std::string& folder) {
  uint64_t total = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) total += SizeOf(folder + "/" + e->d_name);
    ::closedir(d);
  }
  return total;
}

double ThreadSeconds(bool kernel) {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  const timeval t = kernel ? u.ru_stime : u.ru_utime;
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

struct Setup {
  plat::testing::TempRoot root;
  std::string error;
  std::string port;  // the host path of the port file
  brvprint::Description job, onePage;

  Setup() {
    plat::machine::Set("Country", "1");
    if (!Make() && error.empty()) error = "set-up failed";
  }

  bool Make() {
    if (!benchpages::InstallModelAndDriver(&error)) return false;
    if (!benchpages::AddBenchPrinter(kPrinter, u"C:\\bench.prn")) return false;
    port = root.path() + "/drive_c/bench.prn";

    // The page's own geometry gives the photo's size.
    auto printer = brvprint::PrinterJob::Open(kPrinter, &error);
    NTDEVMODE dm;
    brvprint::PageGeometry g;
    brvprint::JobSettings settings;
    settings.quality = 1;
    settings.paper = 1;
    if (!printer || !printer->DevMode(settings, std::nullopt, std::nullopt, &dm, &error) ||
        !printer->Geometry(dm, &g, &error))
      return false;
    printer.reset();
    const std::string folder = root.path() + "/bench";
    std::filesystem::create_directories(folder);
    {
      std::ofstream ppm(folder + "/photo.ppm", std::ios::binary);
      ppm << "P6\n" << g.width << " " << g.height << "\n255\n";
      std::vector<uint8_t> row(size_t(g.width) * 3);
      for (int32_t y = 0; y < g.height; ++y) {
        samples::PhotoRow(g.width, g.height, y, row.data());
        ppm.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
    }
    std::string text = "job quality=normal paper=letter\n";
    for (int n = 0; n < kPages; ++n) text += "page\nimage photo.ppm 0 0 100% 100%\n";
    std::ofstream(folder + "/job.page") << text;
    std::ofstream(folder + "/one.page") << "job quality=normal paper=letter\npage\nimage photo.ppm 0 0 100% 100%\n";
    auto many = brvprint::LoadInputs({folder + "/job.page"}, &error);
    auto one = brvprint::LoadInputs({folder + "/one.page"}, &error);
    if (!many || !one) return false;
    job = std::move(*many);
    onePage = std::move(*one);
    return true;
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Watches the port file and the spool folder while a job runs.
class Watcher {
 public:
  explicit Watcher(const std::string& port)
      : port_(port), spool_(plat::root::Folder("spool")), from_(SizeOf(port)), start_(Clock::now()) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Watcher() {
    stop_ = true;
    thread_.join();
  }
  double FirstBytesMs() const { return firstMs_.load(); }
  uint64_t SpoolPeak() const { return spoolPeak_.load(); }

 private:
  // Light enough to share the job's core: the port every millisecond, the
  // spool folder every tenth time.
  void Run() {
    for (unsigned n = 0; !stop_; ++n) {
      if (firstMs_ < 0 && SizeOf(port_) != from_)
        firstMs_ = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
      if (n % 10 == 0) spoolPeak_ = std::max<uint64_t>(spoolPeak_, FolderBytes(spool_));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::string port_, spool_;
  uint64_t from_;
  Clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::atomic<double> firstMs_{-1};
  std::atomic<uint64_t> spoolPeak_{0};
  std::thread thread_;
};

void BM_FirstPage(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  brvprint::RunOptions options;
  options.printer = kPrinter;
  double first = 0, job = 0, one = 0, kernel = 0, all = 0, peak = 0;
  for (auto _ : state) {
    // A one-page job: one page's time, and the kernel's share of it.
    const double user0 = ThreadSeconds(false), sys0 = ThreadSeconds(true);
    Clock::time_point t0 = Clock::now();
    brvprint::RunResult r = brvprint::PrintDescription(s.onePage, options);
    one += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    kernel += ThreadSeconds(true) - sys0;
    all += ThreadSeconds(false) - user0 + ThreadSeconds(true) - sys0;
    if (r.ok) {
      Watcher watch(s.port);
      t0 = Clock::now();
      r = brvprint::PrintDescription(s.job, options);
      job += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      first += watch.FirstBytesMs();
      peak = std::max(peak, double(watch.SpoolPeak()) / 1e6);
    }
    if (!r.ok) {
      state.SkipWithError(("the job failed: " + r.error).c_str());
      return;
    }
    std::filesystem::remove(s.port);
  }
  const double n = double(state.iterations());
  state.counters["first_page_ms"] = first / n;
  state.counters["one_page_job_ms"] = one / n;
  state.counters["first_vs_one_page"] = first / one;
  state.counters["job_ms"] = job / n;
  state.counters["job_page_ms"] = job / n / kPages;
  state.counters["spool_peak_MB"] = peak;
  state.counters["kernel_share_pct"] = all > 0 ? 100 * kernel / all : 0;
}

BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

// The spooler's own share of a photo page: a document of pages the size of
// the photo page's stream (2.9 MB), written as the core writes it (pieces
// of 16 KB), spooled and sent to the file port. Reports the time and the
// kernel time per page on the writing thread.
void BM_StreamThroughSpooler(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  constexpr size_t kStream = 2890590, kPiece = 16384;
  std::vector<uint8_t> piece(kPiece);
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t(i * 131 + (i >> 9));
  PRINTER_DEFAULTSW defaults{W(u"RAW"), nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  if (!OpenPrinterW(W(kPrinter), &h, &defaults)) {
    state.SkipWithError("the printer does not open");
    return;
  }
  double kernel = 0, all = 0;
  for (auto _ : state) {
    const double user0 = ThreadSeconds(false), sys0 = ThreadSeconds(true);
    DOC_INFO_1W doc{W(u"Stream"), nullptr, W(u"RAW")};
    bool ok = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
    for (int page = 0; ok && page < kPages; ++page) {
      ok = StartPagePrinter(h);
      for (size_t at = 0; ok && at < kStream; at += kPiece) {
        DWORD written = 0;
        ok = WritePrinter(h, piece.data(), DWORD(std::min(kPiece, kStream - at)), &written);
      }
      ok = ok && EndPagePrinter(h);
    }
    ok = ok && EndDocPrinter(h);
    kernel += ThreadSeconds(true) - sys0;
    all += ThreadSeconds(false) - user0 + ThreadSeconds(true) - sys0;
    if (!ok) {
      state.SkipWithError("the document failed");
      break;
    }
    state.PauseTiming();
    std::filesystem::remove(s.port);
    state.ResumeTiming();
  }
  ClosePrinter(h);
  const double pages = double(state.iterations()) * kPages;
  state.counters["page_ms"] = 1000 * all / pages;
  state.counters["kernel_page_ms"] = 1000 * kernel / pages;
}

BENCHMARK(BM_StreamThroughSpooler)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
