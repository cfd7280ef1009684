// Raster compression of a Letter page (6600 rows of 600 bytes a plane, 8 inches
// at 600 dpi) with each method, as the encapsulator runs it: every row copied
// to the scratch row and encoded into the plane's output buffer, and for
// methods 3 and 9 copied into the seed afterwards. Method 0 sends rows as they
// are; its figure is the plain copy for comparison. Pages: a full-page photo
// (four busy planes), a page of black text, and a colour page with a photo
// above text. Reported: MB/s of input
// rows and the compressed size of the page ("out_bytes", "ratio").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pcl/raster_compression.h"

namespace {

constexpr size_t kRows = 6600, kBytes = 600;

struct Page {
  size_t planes = 0;
  std::vector<uint8_t> bits;  // kRows rows, each `planes` plane rows of kBytes
  const uint8_t* Row(size_t r, size_t p) const { return bits.data() + (r * planes + p) * kBytes; }
};

// Four 1-bit planes of a smooth image halftoned by error diffusion: busy
// rows that differ from their seed almost everywhere.
Page PhotoPage() {
  Page page;
  page.planes = 4;
  page.bits.assign(kRows * page.planes * kBytes, 0);
  std::mt19937 random(3);
  std::vector<float> error(kBytes * 8 + 2);
  for (size_t p = 0; p < page.planes; ++p) {
    std::fill(error.begin(), error.end(), 0.0f);
    for (size_t r = 0; r < kRows; ++r) {
      uint8_t* row = page.bits.data() + (r * page.planes + p) * kBytes;
      float carry = 0;
      for (size_t x = 0; x < kBytes * 8; ++x) {
        const float v = 0.5f + 0.3f * std::sin(0.004f * x + 0.7f * p) * std::cos(0.003f * r) +
                        0.15f * std::sin(0.02f * (x + r)) - (p == 0 ? 0.35f : 0.0f);
        const float want = v + carry + error[x + 1] + (random() % 64) / 1024.0f - 0.03f;
        const float out = want > 0.5f ? 1.0f : 0.0f;
        if (out > 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        const float e = want - out;
        carry = e * 7 / 16;
        error[x] += e * 3 / 16;
        error[x + 1] = e * 5 / 16;
        error[x + 2] += e / 16;
      }
    }
  }
  return page;
}

// One black plane of text: lines of glyph cells with margins, word gaps and
// blank leading, so most rows are blank or repeat strokes of the row above.
Page TextPage() {
  Page page;
  page.planes = 1;
  page.bits.assign(kRows * kBytes, 0);
  std::mt19937 random(5);
  constexpr size_t kCell = 3, kGlyphRows = 30, kLine = 50;  // 24-pixel cells
  std::vector<uint8_t> glyphs(64 * kGlyphRows * kCell);
  for (size_t g = 0; g < 64; ++g) {
    const uint32_t strokes = random();
    for (size_t y = 0; y < kGlyphRows; ++y) {
      for (size_t c = 0; c < kCell; ++c) {
        uint8_t b = 0;
        if (strokes & (1u << (c * 3 + (y / 10)))) b |= 0x3C;          // vertical strokes
        if ((y == 4 || y == 15 || y == 27) && (strokes >> (9 + c)) & 1) b = 0xFF;  // bars
        glyphs[(g * kGlyphRows + y) * kCell + c] = b;
      }
    }
  }
  for (size_t top = 300; top + kLine < kRows - 300; top += kLine) {
    std::vector<int> text(kBytes / kCell, -1);
    for (size_t cell = 8; cell < text.size() - 8; ++cell) text[cell] = random() % 6 == 0 ? -1 : int(random() % 64);
    for (size_t y = 0; y < kGlyphRows; ++y) {
      uint8_t* row = page.bits.data() + (top + y) * kBytes;
      for (size_t cell = 0; cell < text.size(); ++cell) {
        if (text[cell] >= 0) std::memcpy(row + cell * kCell, &glyphs[(size_t(text[cell]) * kGlyphRows + y) * kCell], kCell);
      }
    }
  }
  return page;
}

// A colour page of a photo above text: the upper half the photo's four
// planes, the lower half text in black with blank colour planes.
Page MixedPage(const Page& photo, const Page& text) {
  Page page;
  page.planes = 4;
  page.bits.assign(kRows * page.planes * kBytes, 0);
  for (size_t r = 0; r < kRows; ++r) {
    uint8_t* row = page.bits.data() + r * page.planes * kBytes;
    if (r < kRows / 2) {
      std::memcpy(row, photo.Row(r, 0), page.planes * kBytes);
    } else {
      std::memcpy(row, text.Row(r, 0), kBytes);
    }
  }
  return page;
}

const Page& Photo() {
  static const Page page = PhotoPage();
  return page;
}
const Page& Text() {
  static const Page page = TextPage();
  return page;
}

const Page& Mixed() {
  static const Page page = MixedPage(Photo(), Text());
  return page;
}

void EncodePage(benchmark::State& state, const Page& page, uint32_t method) {
  std::vector<uint8_t> scratch(kBytes), seeds(page.planes * kBytes, 0), out(2 * kBytes);
  uint64_t compressed = 0;
  for (auto _ : state) {
    std::fill(seeds.begin(), seeds.end(), 0);
    compressed = 0;
    for (size_t r = 0; r < kRows; ++r) {
      for (size_t p = 0; p < page.planes; ++p) {
        const uint8_t* row = page.Row(r, p);
        uint8_t* seed = seeds.data() + p * kBytes;
        uint16_t n = 0;
        switch (method) {
          case pcl::kCompressionMethod0:
            std::memcpy(out.data(), row, kBytes);
            n = kBytes;
            break;
          case pcl::kCompressionMethod2:
            n = pcl::EncodePackBits(kBytes, row, scratch.data(), out.data());
            break;
          case pcl::kCompressionMethod3:
            n = pcl::EncodeDeltaRow(kBytes, row, scratch.data(), seed, out.data());
            std::memcpy(seed, row, kBytes);
            break;
          default:
            n = pcl::EncodeReplacementDelta(kBytes, row, scratch.data(), seed, out.data());
            std::memcpy(seed, row, kBytes);
            break;
        }
        benchmark::DoNotOptimize(out.data());
        compressed += n;
      }
    }
  }
  const double input = double(kRows * page.planes * kBytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
  state.counters["out_bytes"] = double(compressed);
  state.counters["ratio"] = double(compressed) / input;
}

void BM_Photo(benchmark::State& state) { EncodePage(state, Photo(), static_cast<uint32_t>(state.range(0))); }
void BM_Text(benchmark::State& state) { EncodePage(state, Text(), static_cast<uint32_t>(state.range(0))); }
void BM_Mixed(benchmark::State& state) { EncodePage(state, Mixed(), static_cast<uint32_t>(state.range(0))); }

// Arguments are the compression-method member values: 1, 4, 8, 16 for methods 0, 2, 3, 9.
BENCHMARK(BM_Photo)->Arg(pcl::kCompressionMethod0)->Arg(pcl::kCompressionMethod2)->Arg(pcl::kCompressionMethod3)->Arg(pcl::kCompressionMethod9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text)->Arg(pcl::kCompressionMethod0)->Arg(pcl::kCompressionMethod2)->Arg(pcl::kCompressionMethod3)->Arg(pcl::kCompressionMethod9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed)->Arg(pcl::kCompressionMethod0)->Arg(pcl::kCompressionMethod2)->Arg(pcl::kCompressionMethod3)->Arg(pcl::kCompressionMethod9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
