// The standard test page (the photo, read from a PPM, under a block of
// text, Letter) at draft, normal and best quality, each through the whole
// road from description to port stream on one printer. Reports pages per
// second and the stream's size; BENCH_STREAM_DIR keeps each quality's
// stream there as <quality>.prn.
//
// Targets on one core: draft at most 60 % of normal's time; best at most
// 0.2 s and a stream of at most 3.60 MB (3,600,000 bytes).
//
// BM_BestRowsByMethod decodes the best page's stream and encodes every plane
// row again in methods 2, 3 and 9 against the plane's seed as the printer
// keeps it: the bytes of each method over the page ("m2_bytes", ...), of the
// cheapest method per plane row ("row_best_bytes"), of that choice with each
// method change paid as a command of its own inside the row group
// ("row_best_switched_bytes"), and the black planes' share of method 9
// ("black_share"). The time is that of the three encoders over the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <pclstream/decoder.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "pcl/raster_compression.h"

#include "bench_pages.h"
#include "photo_synth.h"
#include "print_job.h"
#include "print_run.h"

namespace {

constexpr const char16_t* kDriver = u"Brevant 1400C";
constexpr const char16_t* kPrinter = u"Quality";
constexpr const char* kQualityNames[] = {"best", "normal", "draft"};  // by the driver's quality index

struct Road {
  plat::testing::TempRoot root;
  std::string error;
  brvprint::Description page;

  Road() {
    plat::machine::Set("Country", "1");
    if (!Setup()) std::fprintf(stderr, "quality_bench: %s\n", error.c_str());
  }
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }

  bool Setup() {
    if (!benchpages::InstallModelAndDriver(&error)) return false;
    if (!benchpages::AddBenchPrinter(kPrinter, u"C:\\quality.prn"))
      return Fail("printer set-up failed, error " + std::to_string(GetLastError()));
    if (plat::testing::ModuleDir().empty()) return Fail("no module folder");

    // The page's own geometry gives the photo's size.
    auto job = brvprint::PrinterJob::Open(kPrinter, &error);
    NTDEVMODE dm;
    brvprint::PageGeometry g;
    brvprint::JobSettings settings;
    settings.quality = 1;
    settings.paper = 1;
    if (!job || !job->DevMode(settings, std::nullopt, std::nullopt, &dm, &error) || !job->Geometry(dm, &g, &error))
      return false;
    job.reset();
    const std::string folder = root.path() + "/bench";
    std::filesystem::create_directories(folder);
    std::string text = "job paper=letter\npage\nimage photo.ppm 0 0 100% 100%\n";
    for (int line = 0; line < 30; ++line)
      text += "text 0.5in " + std::to_string(1.0 + 0.2 * line) +
              "in \"The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs.\" "
              "face=\"DejaVu Sans\" size=10\n";
    std::ofstream(folder + "/page.page") << text;
    {
      std::ofstream ppm(folder + "/photo.ppm", std::ios::binary);
      ppm << "P6\n" << g.width << " " << g.height << "\n255\n";
      std::vector<uint8_t> row(size_t(g.width) * 3);
      for (int32_t y = 0; y < g.height; ++y) {
        samples::PhotoRow(g.width, g.height, y, row.data());
        ppm.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
    }
    auto loaded = brvprint::LoadInputs({folder + "/page.page"}, &error);
    if (!loaded) return false;
    page = std::move(*loaded);
    return true;
  }
};

Road& TheRoad() {
  static Road road;
  return road;
}

// The port file gathers every job printed into it: the kept stream is one
// job's, printed once more after the timed ones.
void KeepStream(const brvprint::Description& page, const brvprint::RunOptions& options, int quality) {
  const char* dir = std::getenv("BENCH_STREAM_DIR");
  std::string host;
  if (!dir || plat::path::ToHost(u"C:\\quality.prn", &host) != 0) return;
  std::filesystem::remove(host);
  if (!brvprint::PrintDescription(page, options).ok) return;
  std::filesystem::copy_file(host, std::string(dir) + "/" + kQualityNames[quality] + ".prn",
                             std::filesystem::copy_options::overwrite_existing);
}

void BM_PageAtQuality(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  brvprint::Description page = road.page;
  page.job.quality = uint16_t(state.range(0));
  brvprint::RunOptions options;
  options.printer = kPrinter;
  uint64_t stream = 0;
  for (auto _ : state) {
    brvprint::RunResult r = brvprint::PrintDescription(page, options);
    if (!r.ok) {
      state.SkipWithError(("the job failed: " + r.error).c_str());
      return;
    }
    stream = r.portBytes.value_or(0);
  }
  KeepStream(page, options, int(state.range(0)));
  state.SetLabel(kQualityNames[state.range(0)]);
  state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stream_bytes"] = double(stream);
}

// The best page's decoded rows in stream order, each with its planes.
struct DecodedRows : pclstream::DecodeListener {
  struct Row {
    uint32_t y = 0;
    std::vector<std::vector<uint8_t>> planes;
  };
  std::vector<Row> rows;
  void OnRow(const pclstream::DecodedRow& row) override {
    Row r;
    r.y = row.y;
    for (const auto& plane : row.planes) r.planes.emplace_back(plane.begin(), plane.end());
    rows.push_back(std::move(r));
  }
};

void BM_BestRowsByMethod(benchmark::State& state) {
  Road& road = TheRoad();
  std::string host;
  if (!road.error.empty() || plat::path::ToHost(u"C:\\quality.prn", &host) != 0) {
    state.SkipWithError(road.error.empty() ? "no port file" : road.error.c_str());
    return;
  }
  brvprint::Description page = road.page;
  page.job.quality = 0;
  brvprint::RunOptions options;
  options.printer = kPrinter;
  std::filesystem::remove(host);
  if (!brvprint::PrintDescription(page, options).ok) {
    state.SkipWithError("the job failed");
    return;
  }
  std::ifstream in(host, std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  DecodedRows decoded;
  if (!pclstream::DecodeStream(stream, decoded).ok() || decoded.rows.empty()) {
    state.SkipWithError("the stream does not decode");
    return;
  }
  constexpr int kMethods = 3;  // 2, 3, 9
  constexpr uint64_t kSwitchBytes = 2;  // "9m" inside the row group
  std::array<uint64_t, kMethods> total{}, black{};
  uint64_t rowBest = 0, switched = 0;
  for (auto _ : state) {
    total = {};
    black = {};
    rowBest = switched = 0;
    int current = 2;  // the stream starts in method 9
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> scratch, out;
    uint32_t nextY = 0;
    for (const DecodedRows::Row& row : decoded.rows) {
      // A vertical move zeroes the seeds.
      if (row.y != nextY)
        for (auto& seed : seeds) std::fill(seed.begin(), seed.end(), 0);
      nextY = row.y + 1;
      if (seeds.size() < row.planes.size()) seeds.resize(row.planes.size());
      for (size_t p = 0; p < row.planes.size(); ++p) {
        const std::vector<uint8_t>& data = row.planes[p];
        const auto n = int16_t(data.size());
        std::vector<uint8_t>& seed = seeds[p];
        seed.resize(std::max(seed.size(), data.size()));
        scratch.resize(data.size());
        out.resize(2 * data.size());
        const std::array<uint64_t, kMethods> bytes = {
            pcl::EncodePackBits(n, data.data(), scratch.data(), out.data()),
            pcl::EncodeDeltaRow(n, data.data(), scratch.data(), seed.data(), out.data()),
            pcl::EncodeReplacementDelta(n, data.data(), scratch.data(), seed.data(), out.data())};
        std::memcpy(seed.data(), data.data(), data.size());
        for (int m = 0; m < kMethods; ++m) {
          total[m] += bytes[m];
          if (p < 2) black[m] += bytes[m];  // black at 600 dpi: two sample rows a transfer
        }
        rowBest += *std::min_element(bytes.begin(), bytes.end());
        auto cost = [&](int m) { return bytes[m] + (m == current ? 0 : kSwitchBytes); };
        int pick = current;
        for (int m = 0; m < kMethods; ++m)
          if (cost(m) < cost(pick)) pick = m;
        switched += cost(pick);
        current = pick;
      }
    }
    benchmark::DoNotOptimize(switched);
  }
  state.counters["stream_bytes"] = double(stream.size());
  state.counters["m2_bytes"] = double(total[0]);
  state.counters["m3_bytes"] = double(total[1]);
  state.counters["m9_bytes"] = double(total[2]);
  state.counters["row_best_bytes"] = double(rowBest);
  state.counters["row_best_switched_bytes"] = double(switched);
  state.counters["black_share"] = double(black[2]) / double(std::max<uint64_t>(total[2], 1));
}
BENCHMARK(BM_BestRowsByMethod)->Unit(benchmark::kMillisecond);

// quality:0 best, 1 normal, 2 draft.
BENCHMARK(BM_PageAtQuality)->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
