// A Letter page through the band engine: a full-page photo, 2,000 glyphs in
// 40 text runs and 500 shapes, on a 300-dpi colour plane (2550 x 3300, 20
// bands of 168 lines) and a 600-dpi black plane (5100 x 6600, 20 bands of
// 336 lines). Recording and playback are measured apart; playback reports
// bands per second, and both the process's peak resident memory. "photo"
// tells whether the engine took the photo.
#include <benchmark/benchmark.h>
#include <plat/testing.h>
#include <sys/resource.h>

#include <memory>
#include <random>
#include <vector>

#include "band_helpers.h"

using namespace bandrast_test;

namespace {

// Records one synthetic Letter page on two planes through a fake driver, then plays it back band
// by band under the benchmark timer. PageFixture owns the driver, the photo and both page
// descriptions. Its RecordOnce opens a recording per plane, has Record fill them, closes each one
// and keeps the spool offset it left. Playback opens a plane from that offset, so a page must be
// recorded before it is played. The last benchmark replays just the colour plane, calling the
// engine's page functions directly.
constexpr int kColourWidth = 2550, kColourHeight = 3300, kColourBand = 168;
constexpr int kBlackWidth = 5100, kBlackHeight = 6600, kBlackBand = 336;
constexpr uint32_t kDeviceRes = 300 | (300u << 16);
const char16_t kRender24[] = u"render24.DLL";

PAGESTUFFtag Plane(int width, int height, int band, uint16_t res, int planeCode) {
  PAGESTUFFtag p = MakePage(0, width, height, band, false, 1, 1, planeCode);
  p.xResolution = p.yResolution = res;
  return p;
}

// Appends the low bytes of v, least significant first: Le(out, 40, 4) adds 28 00 00 00 in hex.
void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A 24-bit photo of 1275 x 1650 (150 dpi) with smooth gradients and noise.
struct Photo {
  static constexpr int kWidth = 1275, kHeight = 1650;
  std::vector<uint8_t> header;
  std::vector<uint8_t> bits;
  Photo() {
    // DIB rows are padded to a multiple of four bytes: 1275 * 3 = 3825 becomes 3828. The header's
    // image size and the pixel addresses below both rely on this stride.
    const uint32_t row = (kWidth * 3 + 3) & ~3u;
    // The fields follow BITMAPINFOHEADER in order and must add up to the 40 bytes announced first.
    // 5906 pixels per metre is 150 dpi.
    Le(header, 40, 4), Le(header, kWidth, 4), Le(header, kHeight, 4), Le(header, 1, 2), Le(header, 24, 2);
    Le(header, 0, 4), Le(header, row * kHeight, 4), Le(header, 5906, 4), Le(header, 5906, 4), Le(header, 0, 4);
    Le(header, 0, 4);
    bits.resize(size_t(row) * kHeight);
    std::mt19937 rng(7);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = bits.data() + size_t(y) * row + size_t(x) * 3;
        p[0] = uint8_t(x * 255 / kWidth);
        p[1] = uint8_t(y * 255 / kHeight);
        p[2] = uint8_t((x + y) / 12 + (rng() & 15));
      }
  }
};

std::vector<uint8_t> LinePacket(const std::u16string& text, int x, int y, uint32_t colour) {
  return TextPacket(kmhalf::TextRunAt(u"DejaVu Sans", 40 * 64, text, x, y), 0, {}, colour, colour);
}

int16_t Record(FakeDriver& driver, Recording& colour, Recording& black, const Photo* photo) {
  std::mt19937 rng(11);
  // Draws from lo up to but not including hi, so hi must be greater than lo. The fixed seed gives
  // each recording the same shapes.
  auto uni = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo)); };
  // The photo over the whole colour plane.
  const DRAWMODE copy = MakeDrawMode(13);
  // The photo is recorded before the shapes and text, and doubles in both directions, 1275 x 1650
  // to 2550 x 3300. Without a photo the result is 0, which the "photo" counter then shows.
  const int16_t images =
      photo ? RBStretchDIBits(colour.Handle(), &driver, 0, 0, 0, kColourWidth, kColourHeight, 0, 0, Photo::kWidth,
                              Photo::kHeight, photo->bits.data(), photo->header.data(), nullptr, 0x00CC0020, nullptr,
                              &copy, nullptr, 1000000, 0, 0)
            : 0;
  // 400 colour shapes, 100 black ones.
  std::vector<Object> brushes, pens;
  for (uint32_t c : {0x0000FFu, 0x00C000u, 0xFF0000u, 0x00FFFFu, 0x804020u}) {
    brushes.push_back(colour.Solid(c));
    pens.push_back(colour.Pen(c));
  }
  Object blackBrush = black.Solid(0), blackPen = black.Pen(0);
  for (int i = 0; i < 400; ++i) {
    // Each declarator is evaluated in turn, which fixes the order of the random draws; as
    // arguments of one call their order would be unspecified. The right edge is at most 2249 + 299
    // = 2548, inside the plane and within int16_t.
    const int x = uni(0, kColourWidth - 300), y = uni(0, kColourHeight - 300), w = uni(10, 300), h = uni(10, 300);
    // Five colours against four shape kinds means that each kind meets each colour, repeating
    // after 20 shapes. The pen runs one colour ahead of the brush, so an outline stands out from
    // its fill: shape 4 takes brush 4 and pen 0.
    Object* brush = &brushes[size_t(i) % brushes.size()];
    Object* pen = &pens[size_t(i + 1) % pens.size()];
    switch (i % 4) {
      case 0: colour.Output(kOsRectangle, {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + h)}}, pen, brush, copy); break;
      case 1:
        colour.Output(kOsAltPolygon,
                      {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + h / 3)}, {int16_t(x + w / 2), int16_t(y + h)}},
                      nullptr, brush, copy);
        break;
      case 2:
        colour.Output(kOsPolyline, {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + h)}, {int16_t(x), int16_t(y + h)}},
                      pen, nullptr, copy);
        break;
      default: colour.Output(kOsRectangle, {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + h)}}, nullptr, brush, copy);
    }
  }
  for (int i = 0; i < 100; ++i) {
    const int x = uni(0, kBlackWidth - 600), y = uni(0, kBlackHeight - 600), w = uni(20, 600), h = uni(20, 600);
    if (i % 2)
      black.Output(kOsRectangle, {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + h)}}, nullptr, &blackBrush, copy);
    else
      black.Output(kOsPolyline, {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + h)}}, &blackPen, nullptr, copy);
  }
  // 40 runs of 50 glyphs: 30 in black (black plane), 10 in colour.
  const std::u16string line = u"The quick brown fox jumps over the lazy dog 012345";
  // The baseline parameter steps by 75 from 200 to 200 + 39 * 75 = 3125.
  for (int i = 0; i < 40; ++i) {
    const auto packet = LinePacket(line, 150, 200 + i * 75, i < 30 ? 0 : 0x2040C0);
    Recording& plane = i < 30 ? black : colour;
    RBNTTextOut(plane.Handle(), &driver, 0, packet.data(), &kDeviceRes, u"bench", nullptr);
  }
  for (Object& b : brushes) colour.Release(b, false);
  return images;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark for the whole process. It never
// falls, so a benchmark run after a hungrier one reports at least that one's peak; run one alone
// to compare.
long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct PageFixture {
  // Members are built in this order and destroyed in reverse, so the root outlives the driver and
  // everything after it.
  plat::testing::TempRoot root;
  FakeDriver driver;
  Photo photo;
  // The last argument is the plane code, and RecordOnce reads lastOffset at the same index: 2 for
  // colour, 1 for black.
  PAGESTUFFtag colourPage = Plane(kColourWidth, kColourHeight, kColourBand, 300, 2);
  PAGESTUFFtag blackPage = Plane(kBlackWidth, kBlackHeight, kBlackBand, 600, 1);
  uint32_t colourOffset = 0, blackOffset = 0;
  int16_t images = 0;

  void RecordOnce(uintptr_t colourRenderer, bool withPhoto = true) {
    Recording colour(driver, colourPage, colourRenderer);
    Recording black(driver, blackPage, 0);
    images = Record(driver, colour, black, withPhoto ? &photo : nullptr);
    colour.Close();
    // Read after Close and before the next recording is closed, so that it belongs to this plane.
    colourOffset = driver.lastOffset[2];
    black.Close();
    blackOffset = driver.lastOffset[1];
  }
};

void BM_RecordLetterPage(benchmark::State& state) {
  PageFixture f;
  for (auto _ : state) f.RecordOnce(15);
  state.counters["photo"] = f.images;
  state.counters["peak_MiB"] = double(PeakKilobytes()) / 1024.0;
}

// The driver's DeviceContext stands in as zeroed memory: the engine lends
// the plug-in each band through it.
void PlayLetterPage(benchmark::State& state, uintptr_t colourRenderer) {
  PageFixture f;
  // Recorded once outside the timed loop, with the same renderer value that playback passes.
  f.RecordOnce(colourRenderer, state.range(0) != 0);
  Band colourBand(15, kColourWidth, kColourBand), blackBand(0, kBlackWidth, kBlackBand);
  // Counts both planes, so a full iteration adds 20 + 20 = 40.
  int bands = 0;
  for (auto _ : state) {
    {
      Playback colour(f.driver, f.colourPage, colourRenderer, f.colourOffset);
      if (colour.Open() != 0) state.SkipWithError("colour playback did not open");
      // Band numbers start at 1 and include the last.
      for (int b = 1; b <= f.colourPage.bands; ++b, ++bands) {
        // The buffer is reused, so it is reset or the previous band's pixels would remain. This
        // fill is part of the measured time.
        std::fill(colourBand.bits.begin(), colourBand.bits.end(), 255);
        colour.RenderBand(b, colourBand);
      }
    }
    {
      Playback black(f.driver, f.blackPage, 0, f.blackOffset);
      if (black.Open() != 0) state.SkipWithError("black playback did not open");
      for (int b = 1; b <= f.blackPage.bands; ++b, ++bands) {
        std::fill(blackBand.bits.begin(), blackBand.bits.end(), 255);
        black.RenderBand(b, blackBand);
      }
    }
    benchmark::DoNotOptimize(colourBand.bits.data());
    benchmark::DoNotOptimize(blackBand.bits.data());
  }
  state.counters["bands_per_s"] = benchmark::Counter(double(bands), benchmark::Counter::kIsRate);
  state.counters["photo"] = f.images;
  state.counters["peak_MiB"] = double(PeakKilobytes()) / 1024.0;
}

void BM_PlayLetterPage(benchmark::State& state) { PlayLetterPage(state, 15); }

// The colour plane through render24: the engine's ctx is a DeviceContext.
void BM_PlayColourPlaneThroughRender24(benchmark::State& state) {
  PageFixture f;
  // The renderer argument holds either a small number, such as 15, or the address of a module
  // name. The name is a static array, so the address stays valid from recording through playback.
  const auto renderer = reinterpret_cast<uintptr_t>(kRender24);
  f.RecordOnce(renderer, state.range(0) != 0);
  auto host = DcHost::Make(f.driver);
  const RBPACALLBACKS callbacks = HostCallbacks();
  Band band(15, kColourWidth, kColourBand);
  // Called without a handle, RLOpenPage returns the size the handle buffer needs.
  std::vector<uint8_t> handle(size_t(RLOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0)));
  int bands = 0;
  for (auto _ : state) {
    if (RLOpenPage(handle.data(), &f.colourPage, renderer, 0, &callbacks, host.get(), f.driver.spool, f.colourOffset) != 0)
      state.SkipWithError("colour playback did not open");
    for (int b = 1; b <= f.colourPage.bands; ++b, ++bands) {
      std::fill(band.bits.begin(), band.bits.end(), 255);
      // The last band holds just the lines left over, 3300 - 19 * 168 = 108 on this page. The call
      // takes the last row inclusively, hence rows - 1.
      const int rows = b == f.colourPage.bands ? f.colourPage.lastBandHeight : f.colourPage.bandHeight;
      RLRenderRPL(handle.data(), uint16_t(b), &band.header, 0, uint16_t(rows - 1));
    }
    // Closed in each iteration, since the next one opens the page again in the same buffer.
    RLClosePage(handle.data());
    benchmark::DoNotOptimize(band.bits.data());
  }
  state.counters["bands_per_s"] = benchmark::Counter(double(bands), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = double(PeakKilobytes()) / 1024.0;
}

BENCHMARK(BM_RecordLetterPage)->Unit(benchmark::kMillisecond);
// Argument 1: with the photo; 0: text and shapes alone.
BENCHMARK(BM_PlayLetterPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayColourPlaneThroughRender24)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
