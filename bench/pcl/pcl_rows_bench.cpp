// A Letter page at 600 dpi through the raster writer, row by row as the
// renderer hands it over: 6600 rows of two black planes (600 bytes) and six
// colour planes of three levels (600 bytes), 52,800 SendPlaneRow calls, into
// a sink that only counts. Photo-like pages change every plane row; text-like
// pages are sparse black strokes with blank colour planes. Reported: MB/s of
// plane rows and the bytes the page became ("out_bytes").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <csmemblk.h>

#include "pcl/escape_table.h"
#include "pcl/raster_writer.h"

namespace {

constexpr size_t kRows = 6600, kBytes = 600, kPlanes = 8;

struct CountingSink : pcl::CommandSink {
  int32_t Write(const uint8_t*, size_t length) override {
    bytes += length;
    return 0;
  }
  int32_t Flush() override { return 0; }
  uint64_t bytes = 0;
};

// A band of 64 rows repeated down the page keeps the input in cache-sized
// memory while every row still differs from the one above.
std::vector<uint8_t> Band(bool photo) {
  std::vector<uint8_t> band(64 * kPlanes * kBytes, 0);
  std::mt19937 random(5);
  for (size_t r = 0; r < 64; ++r)
    for (size_t p = 0; p < kPlanes; ++p) {
      uint8_t* row = band.data() + (r * kPlanes + p) * kBytes;
      if (photo) {
        for (size_t i = 0; i < kBytes; ++i) row[i] = uint8_t(random());
      } else if (p < 2 && r % 16 < 10) {
        for (size_t i = 40; i + 40 < kBytes; i += 6) row[i] = uint8_t(0x3C | (random() & 0x81));
      }
    }
  return band;
}

void Page(benchmark::State& state, bool photo, uint32_t methodBits) {
  uint8_t table[pcl::kEscapeTableBytes] = {};
  uint32_t words[6] = {0, 0, methodBits, 0x37, 0x00, 0};
  CSMemCollection pool;
  CountingSink sink;
  pcl::RasterWriter writer(sink, table, words, pool);
  writer.AllocateCaches();
  pcl::RasterFormat format;
  format.count = 4;
  format.components[0] = {600, 600, 1};
  for (int i = 1; i < 4; ++i) format.components[i] = {600, 600, 16};
  const std::vector<uint8_t> band = Band(photo);
  std::vector<uint8_t> row(kBytes);
  for (auto _ : state) {
    sink.bytes = 0;
    writer.EndPage();
    writer.StartPage(pcl::RasterPage{0, 0, 0, 0, 600, 600}, nullptr);
    writer.SetGraphicsMode(format);
    for (size_t r = 0; r < kRows; ++r) {
      int last = int(kPlanes) - 1;
      writer.BeginRasterRow(int(kPlanes), 2, &last, 0);
      for (size_t p = 0; p < kPlanes; ++p) {
        const uint8_t* source = band.data() + ((r % 64) * kPlanes + p) * kBytes;
        std::copy(source, source + kBytes, row.begin());
        writer.SendPlaneRow(row.data(), kBytes, photo || p < 2 ? 1 : 0, int(p));
      }
    }
    writer.EndRaster();
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRows * kPlanes * kBytes);
  state.counters["out_bytes"] = double(sink.bytes);
}

void BM_PhotoMethod9(benchmark::State& s) { Page(s, true, 0x10); }
void BM_TextMethod9(benchmark::State& s) { Page(s, false, 0x10); }
void BM_PhotoMethod3(benchmark::State& s) { Page(s, true, 0x08); }
void BM_TextMethod3(benchmark::State& s) { Page(s, false, 0x08); }
void BM_PhotoMethod2(benchmark::State& s) { Page(s, true, 0x04); }
void BM_TextMethod2(benchmark::State& s) { Page(s, false, 0x04); }

BENCHMARK(BM_PhotoMethod9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextMethod9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoMethod3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextMethod3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoMethod2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextMethod2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
