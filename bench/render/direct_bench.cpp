// A Letter page at 600 dpi (6,600 rows) through the direct paths into an
// encapsulator that drops every row. Each band is refilled from a template
// first, as the driver fills its bands before drawing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bitmapobj.h"
#include "direct_raster.h"
#include "kfilter.h"
#include "null_encapsulator.h"

namespace {

// The page must be a whole number of bands, here 66. With a remainder the loops would send one
// more full band, while the byte totals, which divide these two, would round down.
constexpr USHORT kPageRows = 6600;
constexpr USHORT kBandRows = 100;

std::unique_ptr<BITMAP_OBJ> Band(USHORT w, USHORT planes, uint8_t fill) {
  LONG result = 0;
  return std::make_unique<BITMAP_OBJ>(nullptr, w, kBandRows, planes, 1, 0, &result, fill, 1);
}

// Ink on every third row and a stretch of every row, like a page of text.
std::vector<uint8_t> Template(const BITMAP_OBJ& band, uint8_t white) {
  // Sizes come from the band's own header, so a template fits only bands of the same width and
  // plane count.
  const QZBITMAP& h = *band.Header();
  std::vector<uint8_t> bytes(size_t(h.planes) * h.planeBytes, white);
  for (size_t line = 0; line < h.height; line += 3)
    for (size_t p = 0; p < h.planes; ++p)
      for (size_t i = 0; i < h.widthBytes / 2; i += 3) bytes[(line * h.planes + p) * h.widthBytes + i] ^= 0x5A;
  return bytes;
}

// Copies the template's length, not the band's. The callers run it inside the timed loop, so its
// cost is part of the result.
void Refill(BITMAP_OBJ& band, const std::vector<uint8_t>& bytes) {
  std::memcpy(band.Header()->bits, bytes.data(), bytes.size());
}

// One iteration is one page, so bytesPerPage must cover all 66 bands.
void Report(benchmark::State& state, size_t bytesPerPage) {
  state.counters["rows/s"] = benchmark::Counter(double(kPageRows) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(bytesPerPage) * state.iterations());
}

void BM_BlackOnlyPage(benchmark::State& state) {
  long err = 0;
  NullEncapsulator enc(nullptr, const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), &err);
  DirectRasterTarget target{&enc, nullptr, 2};
  auto band = Band(5100, 1, 0xFF);
  const auto bytes = Template(*band, 0xFF);
  for (auto _ : state)
    for (USHORT row = 0; row < kPageRows; row += kBandRows) {
      Refill(*band, bytes);
      benchmark::DoNotOptimize(SendBlackOnlyBand(target, band.get(), 1));
    }
  Report(state, bytes.size() * (kPageRows / kBandRows));
}
BENCHMARK(BM_BlackOnlyPage)->Unit(benchmark::kMillisecond);

// Black and three one-bit colour planes at 600 dpi, with and without the
// raster filter.
void BM_OneBitColourPage(benchmark::State& state) {
  // Arg 0 passes a null filter buffer with each band, Arg 1 the initialised one.
  const bool filtered = state.range(0) != 0;
  long err = 0;
  NullEncapsulator enc(nullptr, const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), &err);
  DirectRasterTarget target{&enc, nullptr, 2};
  auto colour = Band(5100, 3, 0xFF);
  auto black = Band(5100, 1, 0xFF);
  auto bitmap = Band(5100, 1, 0x00);
  const auto colourBytes = Template(*colour, 0xFF);
  const auto blackBytes = Template(*black, 0xFF);
  const ULONG rowBytes = colour->Header()->widthBytes;
  const PlaneDescriptor planes[4] = {{0, 2, 600, 600}, {2, 2, 600, 600}, {4, 2, 600, 600}, {6, 2, 600, 600}};
  std::vector<uint8_t> memory(KFGetBuffSize(0, rowBytes, rowBytes));
  int32_t holds = 0;
  for (auto _ : state) {
    // Restarts the filter state for each page. It runs for both arguments, so the two timings
    // differ only in the sending of bands.
    KFInit(memory.data(), 0, 0, planes, rowBytes, rowBytes, nullptr);
    for (USHORT row = 0; row < kPageRows; row += kBandRows) {
      Refill(*colour, colourBytes);
      Refill(*black, blackBytes);
      bitmap->FillBitmap(0);
      OneBitColourBand in{colour.get(), black.get(), bitmap.get(), 1, 1, filtered ? memory.data() : nullptr,
                          nullptr, false, &holds, nullptr};
      benchmark::DoNotOptimize(SendOneBitColourBand(target, in));
    }
  }
  // The bitmap band is refilled too but not counted as input bytes.
  Report(state, (colourBytes.size() + blackBytes.size()) * (kPageRows / kBandRows));
}
BENCHMARK(BM_OneBitColourPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
