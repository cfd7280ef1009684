// Images: recording, strips, resampling against a reference, the ternary
// operations against the published formulas, run-length rows.
#include <gtest/gtest.h>
#include <ressynth/ressynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bandrast.h"
#include "bits1.h"
#include "fake_driver.h"
#include "image_filter.h"
#include "image_taps.h"
#include "dither.h"
#include "rle.h"

using namespace bandrast_test;

namespace {

// A DIB in memory: header, colour table, rows as stored.
struct Dib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  int width = 0, height = 0, bitCount = 24;

  // Stores the low byte first, the order a DIB header has in memory, whatever the byte order of
  // the machine.
  static void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
  }
  // Builds a 40-byte header followed by the colour table. A negative h goes into the header as it
  // is, which marks rows stored from the top, while the height field keeps the magnitude. Table
  // entries are given with red in the low byte and stored blue first.
  void Header(int w, int h, int bits, uint32_t compression = 0, uint32_t sizeImage = 0,
              const std::vector<uint32_t>& table = {}) {
    width = w, height = h < 0 ? -h : h, bitCount = bits;
    info.assign(40 + table.size() * 4, 0);
    Put32(info, 0, 40);
    Put32(info, 4, uint32_t(w));
    Put32(info, 8, uint32_t(h));
    info[12] = 1;
    info[14] = uint8_t(bits);
    Put32(info, 16, compression);
    Put32(info, 20, sizeImage);
    Put32(info, 32, uint32_t(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
      const uint32_t c = table[i];  // 0x00BBGGRR
      info[40 + 4 * i] = uint8_t(c >> 16), info[41 + 4 * i] = uint8_t(c >> 8), info[42 + 4 * i] = uint8_t(c);
    }
  }
  // Rows are padded to whole 32-bit units: 40 pixels of 24 bits take 960 bits, or 120 bytes, while
  // 3 pixels take 72 bits, rounded up to 12 bytes.
  size_t Stride() const { return ((size_t(width) * bitCount + 31) / 32) * 4; }
};

// A 24-bit bottom-up DIB whose pixel (x, y from the top) is f(x, y).
template <typename F>
Dib Rgb(int w, int h, F f) {
  Dib d;
  d.Header(w, h, 24);
  d.bits.assign(d.Stride() * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = f(x, y);
      // Row y from the top lies at h - 1 - y in memory, because a positive height in the header
      // means the bottom row comes first.
      uint8_t* p = d.bits.data() + size_t(h - 1 - y) * d.Stride() + 3 * x;
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
    }
  return d;
}

// A test chart: gradients, a checkerboard and a diagonal line.
uint32_t Chart(int x, int y) {
  // The divisors 39 and 29 let the gradients reach exactly 255 at the last column and row of a 40
  // x 30 chart. Larger coordinates would spill into the next channel, so the callers keep to that
  // size.
  const int r = (x * 255) / 39, g = (y * 255) / 29;
  const int b = ((x / 4 + y / 4) % 2) ? 220 : 30;
  if (x == y) return 0x000000;
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

// Defaults to a plain source copy without brush, clip or palette. Source y counts from the bottom
// of the bitmap, and a negative extent on either side mirrors the image.
struct ImageCall {
  int dx = 0, dy = 0, dw = 0, dh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
  uint32_t rop = 0x00CC0020;
  const void* brush = nullptr;
  const QZRECT* clip = nullptr;
  int32_t resSyn = 0;
  const void* translate = nullptr;
};

int16_t Draw(Recording& r, FakeDriver& driver, const Dib& dib, const ImageCall& c,
             const DRAWMODE& mode = MakeDrawMode()) {
  // The answer is 1 when the call was recorded or had nothing to draw, and 0 when it was refused.
  // Coordinates are narrowed to 16 bits here, so a test has to stay within that range.
  return RBStretchDIBits(r.Handle(), &driver, 0, int16_t(c.dx), int16_t(c.dy), int16_t(c.dw), int16_t(c.dh),
                         int16_t(c.sx), int16_t(c.sy), int16_t(c.sw), int16_t(c.sh), dib.bits.data(), dib.info.data(),
                         c.translate, c.rop, c.brush, &mode, c.clip, 0, c.resSyn, 0);
}

// Records one image on a page and plays the page back whole.
std::vector<uint8_t> RenderImage(uintptr_t renderer, int width, int height, int bandHeight, bool rotated,
                                 const Dib& dib, const ImageCall& call, FakeDriver* shared = nullptr) {
  FakeDriver local;
  FakeDriver& driver = shared ? *shared : local;
  const PAGESTUFFtag page = MakePage(FormatOf(renderer), width, height, bandHeight, rotated);
  {
    Recording r(driver, page, renderer);
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(r.Open(), 0);
    EXPECT_EQ(Draw(r, driver, dib, call), 1);
    EXPECT_EQ(r.Close(), 0);
  }
  Playback p(driver, page, renderer, driver.lastOffset[2]);
  EXPECT_EQ(p.Open(), 0);
  return p.RenderPage();
}

int Channel(const std::vector<uint8_t>& page, int width, int y, int x, int plane) {
  const int rowBytes = QZBitmapWidthBytes(uint16_t(width), 8);
  return page[(size_t(y) * 3 + plane) * rowBytes + x];
}

// Reference weights along one axis, from the definitions: destination pixel
// centres map linearly; a shrink averages the covered area, an enlargement
// interpolates between the nearest centres; valid source pixels only.
std::vector<double> Weights(int d, int d0, int d1, int s0, int s1, bool mirror, int v0, int v1) {
  std::vector<double> w(size_t(v1), 0.0);
  // Source pixels per destination pixel; above 1 the axis shrinks. Halving 40 to 20 gives 2, and
  // destination 0 then has its centre at u = 1, covers 0 to 2 and weighs the first two pixels 0.5
  // each. Doubling 40 to 80 gives 0.5, and destination 1 has u = 0.75, so p = 0.25 and the weights
  // are 0.75 and 0.25.
  const double scale = double(s1 - s0) / (d1 - d0);
  const double t = (d + 0.5 - d0) / (d1 - d0);
  const double u = mirror ? s1 - t * (s1 - s0) : s0 + t * (s1 - s0);
  if (scale > 1) {
    const double lo = std::max(u - scale / 2, double(v0)), hi = std::min(u + scale / 2, double(v1));
    double total = 0;
    for (int c = v0; c < v1; ++c) {
      const double o = std::max(0.0, std::min(hi, c + 1.0) - std::max(lo, double(c)));
      w[size_t(c)] = o;
      total += o;
    }
    // The covered span may have been cut at the valid edge, so the weights are scaled back to a
    // sum of 1; otherwise edge pixels would come out too dark.
    for (double& x : w) x /= total;
  } else {
    const double p = std::clamp(u - 0.5, double(v0), double(v1 - 1));
    const int c = int(std::floor(p));
    const double f = p - c;
    w[size_t(c)] += 1 - f;
    // At the last valid pixel p is clamped to v1 - 1 and f is 0. Without the test the index c + 1
    // would run past the end of w.
    if (f > 0) w[size_t(c + 1)] += f;
  }
  return w;
}

// Renders each case through the engine and compares every pixel with a sum worked out in floating
// point from Weights. A difference of 1 is accepted, which leaves room for rounding in the engine;
// pixels that no valid source covers must still be blank.
TEST(Images, ScalingFollowsTheReferenceResample) {
  const Dib chart = Rgb(40, 30, Chart);
  struct Case {
    const char* name;
    ImageCall call;
  };
  const Case cases[] = {
      {"enlarged", {3, 2, 97, 71, 0, 0, 40, 30}},
      {"shrunk", {5, 4, 17, 13, 0, 0, 40, 30}},
      {"part, y from the bottom", {0, 0, 60, 44, 6, 4, 25, 20}},
      {"mirrored source", {2, 2, 50, 35, 40, 0, -40, 30}},
      {"mirrored destination", {62, 50, -29, -23, 0, 0, 40, 30}},
      {"cut to the bitmap", {0, 0, 90, 70, -10, -5, 60, 45}},
      // The ratios with row kernels of their own.
      {"doubled", {7, 3, 80, 60, 0, 0, 40, 30}},
      {"halved", {1, 9, 20, 15, 0, 0, 40, 30}},
      {"copied", {30, 20, 40, 30, 0, 0, 40, 30}},
      {"doubled, mirrored", {90, 70, -80, -60, 0, 0, 40, 30}},
  };
  for (const Case& k : cases) {
    const ImageCall& c = k.call;
    const std::vector<uint8_t> page = RenderImage(15, 100, 80, 16, false, chart, c);
    // The rectangles as the reference sees them.
    const int dx0 = std::min(c.dx, c.dx + c.dw), dx1 = std::max(c.dx, c.dx + c.dw);
    const int dy0 = std::min(c.dy, c.dy + c.dh), dy1 = std::max(c.dy, c.dy + c.dh);
    const int sx0 = std::min(c.sx, c.sx + c.sw), sx1 = std::max(c.sx, c.sx + c.sw);
    const int b0 = std::min(c.sy, c.sy + c.sh), b1 = std::max(c.sy, c.sy + c.sh);
    // Turns the range counted from the bottom into rows from the top. For the part case, sy 4 and
    // sh 20 give 4 to 24 from the bottom, which is 6 to 26 from the top of the 30 rows.
    const int sy0 = 30 - b1, sy1 = 30 - b0;
    // Negative extents on both sides cancel out, so an axis is mirrored only when exactly one of
    // them is negative.
    const bool mx = (c.dw < 0) != (c.sw < 0), my = (c.dh < 0) != (c.sh < 0);
    const int vx0 = std::max(sx0, 0), vx1 = std::min(sx1, 40), vy0 = std::max(sy0, 0), vy1 = std::min(sy1, 30);
    int worst = 0, drawn = 0, blankWrong = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        auto centre = [](int d, int d0, int d1, int s0, int s1, bool m) {
          const double t = (d + 0.5 - d0) / (d1 - d0);
          return m ? s1 - t * (s1 - s0) : s0 + t * (s1 - s0);
        };
        const bool inside = x >= dx0 && x < dx1 && y >= dy0 && y < dy1;
        const double u = inside ? centre(x, dx0, dx1, sx0, sx1, mx) : -1e9;
        const double v = inside ? centre(y, dy0, dy1, sy0, sy1, my) : -1e9;
        // A pixel is drawn only if its centre maps inside the bitmap. In the cut case column 14
        // maps to -10 + 14.5 * 60 / 90, about -0.33, and stays blank, while column 15 maps to
        // about 0.33 and is drawn.
        if (!inside || u < vx0 || u >= vx1 || v < vy0 || v >= vy1) {
          for (int p = 0; p < 3; ++p) blankWrong += Channel(page, 100, y, x, p) != 255;
          continue;
        }
        ++drawn;
        const std::vector<double> wx = Weights(x, dx0, dx1, sx0, sx1, mx, vx0, vx1);
        const std::vector<double> wy = Weights(y, dy0, dy1, sy0, sy1, my, vy0, vy1);
        for (int p = 0; p < 3; ++p) {
          double sum = 0;
          for (int sy = vy0; sy < vy1; ++sy)
            for (int sx = vx0; sx < vx1; ++sx)
              if (wx[size_t(sx)] && wy[size_t(sy)]) sum += wx[size_t(sx)] * wy[size_t(sy)] * ((Chart(sx, sy) >> (8 * p)) & 255);
          worst = std::max(worst, std::abs(int(std::lround(sum)) - Channel(page, 100, y, x, p)));
        }
      }
    // Without this a case that drew nothing would pass, as worst would still be 0.
    EXPECT_GT(drawn, 100) << k.name;
    EXPECT_EQ(blankWrong, 0) << k.name;
    EXPECT_LE(worst, 1) << k.name;
  }
}

// The black plane prints the filtered luminance as the page's dither of it.
TEST(Images, TheBlackPlaneDithersTheFilteredLuminance) {
  const Dib chart = Rgb(40, 30, Chart);
  for (const ImageCall& c : {ImageCall{3, 2, 97, 71, 0, 0, 40, 30}, ImageCall{5, 4, 17, 13, 0, 0, 40, 30}}) {
    const std::vector<uint8_t> page = RenderImage(0, 100, 80, 16, false, chart, c);
    const int rowBytes = QZBitmapWidthBytes(100, 1);
    int wrong = 0, judged = 0;
    for (int y = c.dy; y < c.dy + c.dh; ++y)
      for (int x = c.dx; x < c.dx + c.dw; ++x) {
        const std::vector<double> wx = Weights(x, c.dx, c.dx + c.dw, 0, 40, false, 0, 40);
        const std::vector<double> wy = Weights(y, c.dy, c.dy + c.dh, 0, 30, false, 0, 30);
        double luminance = 0;
        for (int sy = 0; sy < 30; ++sy)
          for (int sx = 0; sx < 40; ++sx) {
            const uint32_t v = Chart(sx, sy);
            // The weights add up to 1000, so white stays 255. Blue needs no mask, because Chart
            // leaves the top byte zero.
            const double l = (299.0 * (v & 255) + 587.0 * ((v >> 8) & 255) + 114.0 * (v >> 16)) / 1000;
            luminance += wx[size_t(sx)] * wy[size_t(sy)] * l;
          }
        // Fixed point may round either way this close to a half.
        if (std::abs(luminance - std::floor(luminance) - 0.5) < 0.05) continue;
        ++judged;
        // A set bit is white paper, and the leftmost pixel is the highest bit of its byte. The
        // dither is looked up by page position, not by position within the image.
        const bool white = (page[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        wrong += white != (bandrast::Dithered(uint8_t(std::lround(luminance)), x, y) == 255);
      }
    EXPECT_GT(judged, 100);
    EXPECT_EQ(wrong, 0) << c.dw;
  }
}

// On the 1-bit colour planes an image keeps its tones as shares of inked
// pixels: a grey photo of 128 once printed nothing, a row of 160 too.
TEST(Images, TheOneBitColourPlanesDitherTheTones) {
  struct Case {
    uint32_t colour;
    int inked[3];  // of the 32 x 16 pixels, red, green and blue planes
  };
  // The expected counts are shares of the 512 pixels drawn: 128 inks half of them, 160 inks 192 or
  // three eighths, 64 inks 384 or three quarters. A channel of 255 inks none and one of 0 inks
  // all.
  for (const Case& c : {Case{0x808080, {256, 256, 256}}, Case{0xA0A0A0, {192, 192, 192}},
                        Case{0x0040FF, {0, 384, 512}}}) {
    const Dib flat = Rgb(8, 4, [&](int, int) { return c.colour; });
    const ImageCall call{4, 2, 32, 16, 0, 0, 8, 4};
    const std::vector<uint8_t> page = RenderImage(4, 40, 24, 8, false, flat, call);
    // The same page in one band of 24 lines instead of three of 8 must match byte for byte, so the
    // dither may not start afresh at a band's first line.
    EXPECT_EQ(RenderImage(4, 40, 24, 24, false, flat, call), page);
    const int rowBytes = QZBitmapWidthBytes(40, 1);
    for (int plane = 0; plane < 3; ++plane) {
      int inked = 0;
      // Counting over the whole page works because paper outside the image is white and adds no
      // ink; ink that strayed beyond the 32 x 16 target would raise the count.
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) inked += !((page[(size_t(y) * 3 + plane) * rowBytes + x / 8] >> (7 - x % 8)) & 1);
      EXPECT_EQ(inked, c.inked[plane]) << std::hex << c.colour << " plane " << plane;
    }
  }
}

// The row kernels of the 1-bit planes give what their pixel forms give,
// from any first pixel (left of the origin too), over rows shorter and
// longer than their blocks, and leave the bits beside the row alone.
TEST(Images, OneBitRowKernelsEqualTheirPixelForms) {
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const struct {
    int x, n, y;
  } cases[] = {{0, 0, 0}, {0, 1, 0},   {3, 5, 1},     {5, 3, 9},   {-13, 70, -3}, {0, 64, 7},
               {1, 64, 8}, {7, 129, 2}, {-1, 200, 15}, {8, 16, 4},  {61, 300, 1001}};
  for (const auto& c : cases) {
    std::vector<uint8_t> values(size_t(c.n));
    for (uint8_t& v : values) v = uint8_t(random());
    // DitherRow works in place, so it gets a copy; the untouched values are needed again for the
    // pixel forms and for the packing below.
    std::vector<uint8_t> dithered = values;
    bandrast::DitherRow(dithered.data(), c.n, c.x, c.y);
    for (int i = 0; i < c.n; ++i)
      ASSERT_EQ(dithered[size_t(i)], bandrast::Dithered(values[size_t(i)], c.x + i, c.y))
          << "x " << c.x << " n " << c.n << " y " << c.y << " at " << i;

    // Bits: the row starts at column c.x + 16 of a row of random bits.
    const int col = c.x + 16;
    // Two bytes more than the row needs, filled with random bits like the rest. Comparing the
    // whole vector then also shows a write beyond the row or over the neighbouring bits in its
    // first and last byte.
    std::vector<uint8_t> packed((size_t(col + c.n) + 7) / 8 + 2);
    for (uint8_t& b : packed) b = uint8_t(random());
    std::vector<uint8_t> expected = packed;
    for (int i = 0; i < c.n; ++i) {
      // The highest bit is the leftmost pixel. With x = -13 the row starts at column 3, whose mask
      // is 0x10.
      const uint8_t mask = uint8_t(0x80 >> ((col + i) % 8));
      uint8_t& b = expected[size_t(col + i) / 8];
      // Values from 128 up set the bit and lower ones clear it. Both directions matter, since the
      // bits started out random.
      b = values[size_t(i)] >= 128 ? uint8_t(b | mask) : uint8_t(b & ~mask);
    }
    bandrast::PackToBits1(packed.data(), col, c.n, values.data());
    EXPECT_EQ(packed, expected) << "col " << col << " n " << c.n;
  }
}

// The row kernels of copies, exact enlargements by 2 and exact shrinks by
// 2 give what the taps they stand for give, from any first pixel.
TEST(Images, FastRowKernelsEqualTheirTaps) {
  using bandrast::TapRun;
  FakeDriver driver;
  // The tap code takes its memory straight from the driver's callbacks, so no page has to be
  // opened and liveBlocks still counts what it holds.
  const bandrast::Memory memory{&driver.callbacks, &driver, nullptr};
  struct Case {
    const char* name;
    bandrast::Axis axis;
    TapRun kind;
  };
  const Case cases[] = {
      {"copy", {0, 64, 10, 74, 0, 100, false}, TapRun::Copy},
      {"double", {0, 128, 0, 64, 0, 64, false}, TapRun::Double},
      {"halve", {0, 32, 0, 64, 0, 64, false}, TapRun::Halve},
      {"double, offset source", {5, 133, 3, 67, 0, 70, false}, TapRun::Double},
  };
  std::mt19937 random(3);
  for (const Case& c : cases) {
    bandrast::AxisTaps taps;
    bandrast::Block block;
    ASSERT_TRUE(bandrast::MakeAxisTaps(memory, c.axis, false, c.axis.d0, c.axis.d1, &taps, &block)) << c.name;
    int32_t fast = 0;
    // Adds up the pixels that use the expected fast kind. More than three quarters are required,
    // for example over 96 of 128 when doubling, which leaves room for other kinds at the edges but
    // not for a silent fall back to general taps.
    for (int i = 0; i < taps.spanCount; ++i)
      if (taps.spans[i].kind == c.kind) fast += taps.spans[i].end - taps.spans[i].begin;
    EXPECT_GT(fast, (c.axis.d1 - c.axis.d0) * 3 / 4) << c.name;
    int32_t lo, hi;
    // Asks for the source range the taps read, so the buffer holds just that range and lo tells
    // the kernels which source pixel is its first element.
    taps.Reach(taps.d0, taps.d1, &lo, &hi);
    std::vector<int16_t> source(size_t(hi - lo));
    for (int16_t& v : source) v = int16_t((random() % 256) << bandrast::kSampleShift);
    bandrast::AxisTaps plain = taps;
    // One span of the general kind over the whole axis makes the copy ignore the fast kinds while
    // it keeps the same taps. It is a named object because plain.spans points at it until the
    // resampling is done.
    const bandrast::TapSpan all{TapRun::Taps, taps.d0, taps.d1, taps.first[0]};
    plain.spans = &all, plain.spanCount = 1;
    const int n = taps.d1 - taps.d0;
    std::vector<int16_t> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
    bandrast::ResampleAcross(plain, taps.d0, taps.d1, source.data(), lo, want.data());
    for (int skip : {0, 1, 2, 3}) {
      // Clears what the previous skip wrote, so stale results cannot pass for new ones.
      std::fill(got.begin(), got.end(), -1);
      // Starting 0 to 3 pixels late and ending as much early enters the fast spans at odd and even
      // positions. The result is written from the start of got, so it is compared with want from
      // skip onward.
      bandrast::ResampleAcross(taps, taps.d0 + skip, taps.d1 - skip, source.data(), lo, got.data());
      EXPECT_TRUE(std::equal(want.begin() + skip, want.end() - skip, got.begin())) << c.name << " " << skip;
    }
    bandrast::Release(memory, &block);
  }
  EXPECT_EQ(driver.liveBlocks, 0);
}

// An image at its own size is one copy however long the axis: rounding of
// the pixel centres once left stray two-tap pixels with a zero first weight.
TEST(Images, AnAxisAtItsOwnSizeIsOneCopy) {
  FakeDriver driver;
  const bandrast::Memory memory{&driver.callbacks, &driver, nullptr};
  // Axis lengths of 2400, 3300 and 2550 pixels. The last maps destination 17 to 2567 onto source 3
  // to 2553, so the span's first source pixel must be 3 and not 0.
  for (const bandrast::Axis axis : {bandrast::Axis{0, 2400, 0, 2400, 0, 2400, false},
                                    bandrast::Axis{0, 3300, 0, 3300, 0, 3300, false},
                                    bandrast::Axis{17, 2567, 3, 2553, 0, 2553, false}}) {
    bandrast::AxisTaps taps;
    bandrast::Block block;
    ASSERT_TRUE(bandrast::MakeAxisTaps(memory, axis, false, axis.d0, axis.d1, &taps, &block));
    // ASSERT, because the lines below read spans[0] and mean little unless it is the one span.
    ASSERT_EQ(taps.spanCount, 1) << axis.d1;
    EXPECT_EQ(taps.spans[0].kind, bandrast::TapRun::Copy);
    EXPECT_EQ(taps.spans[0].first, axis.s0);
    bandrast::Release(memory, &block);
  }
  EXPECT_EQ(driver.liveBlocks, 0);
}

TEST(Images, StripsAndBandsAgreeInAnyOrderAndOrientation) {
  // 300 x 200 at 24 bits is more than one strip.
  const Dib photo = Rgb(300, 200, [](int x, int y) {
    return uint32_t((x * 7 + y) & 255) | (uint32_t((y * 5) & 255) << 8) | (uint32_t((x ^ y) & 255) << 16);
  });
  for (const ImageCall& call : {ImageCall{1, 1, 120, 90, 0, 0, 300, 200}, ImageCall{0, 0, 128, 96, 10, 10, 40, 30}}) {
    for (bool rotated : {false, true}) {
      // A band as high as the page gives the undivided picture to compare with. Bands of 7 lines
      // divide neither 96 nor 128 evenly, so the last band is a short one of 5 or 2 lines.
      const int lines = rotated ? 128 : 96;
      const std::vector<uint8_t> whole = RenderImage(15, 128, 96, lines, rotated, photo, call);
      EXPECT_EQ(RenderImage(15, 128, 96, 7, rotated, photo, call), whole) << rotated;
    }
    const std::vector<uint8_t> flat = RenderImage(15, 128, 96, 16, false, photo, call);
    const std::vector<uint8_t> turned = RenderImage(15, 128, 96, 16, true, photo, call);
    int mismatches = 0;
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 96; ++y)
        for (int p = 0; p < 3; ++p) mismatches += Channel(flat, 128, y, x, p) != Channel(turned, 96, 127 - x, y, p);
    EXPECT_EQ(mismatches, 0);
  }
}

// Records the images on one page in order and plays the page back whole.
std::vector<uint8_t> RenderImages(uintptr_t renderer, int width, int height, int bandHeight, bool rotated,
                                  const std::vector<std::pair<Dib, ImageCall>>& images) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(FormatOf(renderer), width, height, bandHeight, rotated);
  {
    Recording r(driver, page, renderer);
    EXPECT_EQ(r.Open(), 0);
    for (const auto& [dib, call] : images) EXPECT_EQ(Draw(r, driver, dib, call), 1);
    EXPECT_EQ(r.Close(), 0);
  }
  // Declared outside the block so that the Playback is gone before liveBlocks is checked; its
  // destructor closes the page, and only then must each block have been returned.
  std::vector<uint8_t> bits;
  {
    Playback p(driver, page, renderer, driver.lastOffset[2]);
    EXPECT_EQ(p.Open(), 0);
    bits = p.RenderPage();
  }
  EXPECT_EQ(driver.liveBlocks, 0);
  return bits;
}

TEST(Images, AnImageSentInManyBandsOfRowsDrawsAsTheWholeImage) {
  // As the print command sends a large photo: bands of rows, each its own
  // image over its share of the target. More bands than the playback keeps
  // axes of taps, top first and bottom first.
  const auto f = [](int x, int y) {
    return uint32_t((x * 7 + y) & 255) | (uint32_t((y * 5) & 255) << 8) | (uint32_t((x ^ y) & 255) << 16);
  };
  constexpr int kW = 120, kH = 90, kLeft = 4, kTop = 3;
  // The reference is the same picture sent in one call. Source and target have the same size, so
  // pieces and whole can agree exactly, without different filtering where pieces meet.
  const std::vector<std::pair<Dib, ImageCall>> whole{{Rgb(kW, kH, f), ImageCall{kLeft, kTop, kW, kH, 0, 0, kW, kH}}};
  for (int rows : {30, 10, 7}) {
    std::vector<std::pair<Dib, ImageCall>> bands;
    for (int r0 = 0; r0 < kH; r0 += rows) {
      // The last piece may be shorter: 90 rows in pieces of 7 make 13 pieces, the last with 6
      // rows.
      const int n = std::min(rows, kH - r0);
      // Shifting by r0 gives the piece the same pixels that the whole image has in those rows,
      // while its own source rectangle starts at 0.
      bands.push_back({Rgb(kW, n, [&](int x, int y) { return f(x, y + r0); }),
                       ImageCall{kLeft, kTop + r0, kW, n, 0, 0, kW, n}});
    }
    std::vector<std::pair<Dib, ImageCall>> reversed(bands.rbegin(), bands.rend());
    // The 1-bit black page is included because its dither must also run on unbroken from one piece
    // to the next.
    for (uintptr_t renderer : {uintptr_t(15), uintptr_t(0)})
      for (bool rotated : {false, true}) {
        const std::vector<uint8_t> want = RenderImages(renderer, 128, 96, 16, rotated, whole);
        EXPECT_EQ(RenderImages(renderer, 128, 96, 16, rotated, bands), want)
            << rows << " rows, renderer " << renderer << " rotated " << rotated;
        EXPECT_EQ(RenderImages(renderer, 128, 96, 16, rotated, reversed), want)
            << rows << " rows reversed, renderer " << renderer << " rotated " << rotated;
      }
  }
}

TEST(Images, AFullPagePhotoIsKeptAtItsOwnSize) {
  // A 600 x 800 photo enlarged to a 1200 x 1600 page: the list holds the
  // source once, not the page's pixels.
  const HeldBudget none(0);
  const Dib photo = Rgb(600, 800, [](int x, int y) { return uint32_t(x & 255) | (uint32_t(y & 255) << 8); });
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(15, 1200, 1600, 100, false);
  {
    Recording r(driver, page, 15);
    ASSERT_EQ(Draw(r, driver, photo, ImageCall{0, 0, 1200, 1600, 0, 0, 600, 800}), 1);
    // Full segments went to the spool file while recording.
    EXPECT_LT(driver.recordingUsed, 256u * 1024);
    // The photo has 600 * 800 * 3 = 1,440,000 bytes. At least 80 percent must be written before
    // the close, and the finished list must stay within 10 percent above that size, far below the
    // 5,760,000 bytes of the page's own pixels.
    EXPECT_GT(driver.spoolBytes, photo.bits.size() * 8 / 10);
    ASSERT_EQ(r.Close(), 0);
  }
  EXPECT_GT(driver.spoolBytes, photo.bits.size());
  EXPECT_LT(driver.spoolBytes, photo.bits.size() * 11 / 10);
  EXPECT_EQ(driver.liveBlocks, 0);
  Playback p(driver, page, 15, driver.lastOffset[2]);
  ASSERT_EQ(p.Open(), 0);
  Band band(15, 1200, 100);
  ASSERT_EQ(p.RenderBand(9, band), 0);
  // Line 850 of the page is source row 425 (interpolated between 424 and 425).
  EXPECT_NEAR(band.Row(50, 1)[600], 425 & 255, 1);
  EXPECT_LT(driver.playbackUsed, 2u * 1024 * 1024);
}

TEST(Images, ASpoolWriteFailingWhileRecordingIsTheCloseAnswer) {
  const HeldBudget none(0);
  const Dib photo = Rgb(300, 300, [](int x, int y) { return uint32_t(x ^ y); });
  FakeDriver driver;
  Recording r(driver, MakePage(15, 300, 300, 50, false), 15);
  // Set after the recording has been opened, so the open itself is not affected and the failure
  // falls on a later write.
  driver.failWritesAfter = 0;
  // The first strips fit; once a full segment cannot be written, the calls
  // fail and the close reports the write.
  int16_t answer = 1;
  // Each call brings 270,000 bytes of pixels. The loop ends at the first refusal, so answer is 0
  // only if one of the four calls failed.
  for (int i = 0; i < 4 && answer == 1; ++i) answer = Draw(r, driver, photo, ImageCall{0, 0, 300, 300, 0, 0, 300, 300});
  EXPECT_EQ(answer, 0);
  // The close must answer the write error rather than a general failure, and it must still give
  // back the memory, which the next line checks.
  EXPECT_EQ(r.Close(), kBrSpoolWrite);
  EXPECT_EQ(driver.liveBlocks, 0);
}

// The published formulas, read from the table and evaluated per channel:
// a min, o max, x exclusive or, n 255 - v.
std::vector<std::string> Formulas() {
  std::ifstream in(BANDRAST_ROP3_TSV);
  // Indexed by the operation code, which the table gives in hexadecimal. Codes without a line keep
  // an empty string, and so do all 256 if the table cannot be opened.
  std::vector<std::string> formulas(256);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string index, code, formula;
    fields >> index >> code >> formula;
    formulas[size_t(std::stoi(index, nullptr, 16))] = formula;
  }
  return formulas;
}

// Evaluates a formula in postfix order on a stack. With p = 200 and s = 100, "PSan" pushes both,
// takes the minimum 100 and inverts it to 155. An operator needs its operands on the stack
// already, and any letter without a case of its own counts as exclusive or.
int Evaluate(const std::string& f, int p, int s, int d) {
  std::vector<int> stack;
  for (char t : f) {
    switch (t) {
      case 'P': stack.push_back(p); break;
      case 'S': stack.push_back(s); break;
      case 'D': stack.push_back(d); break;
      case '0': stack.push_back(0); break;
      case '1': stack.push_back(255); break;
      case 'n': stack.back() = 255 - stack.back(); break;
      default: {
        // The top of the stack is the second operand; the result replaces the first one in place.
        const int b = stack.back();
        stack.pop_back();
        const int a = stack.back();
        stack.back() = t == 'a' ? std::min(a, b) : t == 'o' ? std::max(a, b) : (a ^ b);
      }
    }
  }
  return stack.back();
}

TEST(Images, EveryTernaryCodeOnRandomRows) {
  const std::vector<std::string> formulas = Formulas();
  // Stops here if the table was not read, since Evaluate cannot work on an empty formula.
  ASSERT_FALSE(formulas[0x5A].empty());
  std::mt19937 random(18);
  const int w = 24, h = 3;
  const Dib source = Rgb(w, h, [&](int, int) { return uint32_t(random() & 0xFFFFFF); });
  std::vector<uint8_t> patternBits(3 * 8 * 4);
  for (uint8_t& b : patternBits) b = uint8_t(random());
  _tagQZBITMAP pattern{};
  pattern.width = 8, pattern.height = 4, pattern.widthBytes = 8, pattern.planes = 3, pattern.bitsPerPixel = 8;
  pattern.bits = patternBits.data();
  // The band's content before rendering. Random bytes are needed because many codes combine the
  // destination with source and pattern, and a white band would hide mistakes in that part.
  std::vector<uint8_t> before(size_t(QZBitmapWidthBytes(w, 8)) * 3 * h);
  for (uint8_t& b : before) b = uint8_t(random());
  for (int code = 0; code < 256; ++code) {
    FakeDriver driver;
    const PAGESTUFFtag page = MakePage(15, w, h, h, false);
    {
      Recording r(driver, page, 15);
      Object brush = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &pattern});
      ImageCall call{0, 0, w, h, 0, 0, w, h};
      // The operation code sits in bits 16 to 23 of the rop, so 0xCC becomes 0x00CC0000. The low
      // word stays zero here, which means the code alone must select the operation.
      call.rop = uint32_t(code) << 16;
      call.brush = brush.get();
      ASSERT_EQ(Draw(r, driver, source, call), 1);
      // The brush is released before the page is closed and played, so the recording must have
      // kept what it needs of the pattern.
      r.Release(brush, false);
      ASSERT_EQ(r.Close(), 0);
    }
    Playback p(driver, page, 15, driver.lastOffset[2]);
    ASSERT_EQ(p.Open(), 0);
    Band band(15, w, h);
    band.bits = before;
    // The assignment above may have moved the vector's storage, so the header has to be pointed at
    // it again.
    band.header.bits = band.bits.data();
    ASSERT_EQ(p.RenderBand(1, band), 0);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int pl = 0; pl < 3; ++pl)
        for (int x = 0; x < w; ++x) {
          const size_t at = (size_t(y) * 3 + pl) * band.header.widthBytes + x;
          const uint8_t* s = source.bits.data() + size_t(h - 1 - y) * source.Stride() + 3 * x;
          // The DIB stores blue, green, red while plane 0 is red, hence 2 - pl.
          const int sv = s[2 - pl];
          // The 8 x 4 pattern repeats from the page's origin. Its planes lie row by row like the
          // band's, 24 bytes for each pattern line.
          const int pv = patternBits[(size_t(y % 4) * 3 + pl) * 8 + x % 8];
          wrong += band.bits[at] != Evaluate(formulas[size_t(code)], pv, sv, before[at]);
        }
    EXPECT_EQ(wrong, 0) << std::hex << code << " " << formulas[size_t(code)];
  }
}

TEST(Images, IndexedSourcesOnEveryPlane) {
  // A 4-bit source with a four-colour table; on the palette plane byte 2 of
  // each entry is the index.
  Dib four;
  four.Header(4, 2, 4, 0, 0, {0x000000, 0x0000FF, 0x00FF00, 0xFFFFFF});
  // Two pixels a byte, the high half first, so the bottom row reads 0 1 2 3 and the top row 3 2 1
  // 0. The two zero bytes pad each row to four.
  four.bits = {0x01, 0x23, 0, 0, 0x32, 0x10, 0, 0};  // bottom row first
  const std::vector<uint8_t> rgb = RenderImage(15, 8, 4, 4, false, four, ImageCall{0, 0, 8, 4, 0, 0, 4, 2});
  EXPECT_EQ(Channel(rgb, 8, 0, 0, 0), 255);  // top row: 3 2 1 0 -> white at 0..1
  Dib palette;
  // Red is the low byte here and lands in byte 2 of the stored entry, so the three entries stand
  // for the indices 0x07, 0x2A and 0x99.
  palette.Header(4, 1, 8, 0, 0, {0x000007, 0x00002A, 0x000099});
  palette.bits = {0, 1, 2, 1};
  const std::vector<uint8_t> indices = RenderImage(10, 8, 1, 1, false, palette, ImageCall{0, 0, 8, 1, 0, 0, 4, 1});
  const uint8_t want[8] = {7, 7, 0x2A, 0x2A, 0x99, 0x99, 0x2A, 0x2A};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(indices[size_t(x)], want[x]) << x;  // nearest, never blended

  // A 24-bit source on the palette plane takes the nearest page-palette entry.
  std::vector<uint8_t> pagePalette(256 * 4, 0);
  auto entry = [&](int i, uint32_t c) {
    pagePalette[size_t(i) * 4] = uint8_t(c >> 16), pagePalette[size_t(i) * 4 + 1] = uint8_t(c >> 8);
    pagePalette[size_t(i) * 4 + 2] = uint8_t(c);
  };
  // Entries left black are all equally near to a dark colour. The third pixel, 0x101010, is
  // expected to become 0, so the first of equal matches wins.
  for (int i = 0; i < 256; ++i) entry(i, 0x000000);
  entry(255, 0xFFFFFF);
  entry(2, 0x0000F0);
  entry(253, 0xFFFF0F);
  const Dib colours = Rgb(3, 1, [](int x, int) { return x == 0 ? 0x0000E0u : x == 1 ? 0xF0F010u : 0x101010u; });
  ImageCall call{0, 0, 3, 1, 0, 0, 3, 1};
  call.translate = pagePalette.data();
  const std::vector<uint8_t> mapped = RenderImage(10, 4, 1, 1, false, colours, call);
  EXPECT_EQ(mapped[0], 2);
  EXPECT_EQ(mapped[1], 253);
  EXPECT_EQ(mapped[2], 0);

  // A 1-bit mask stays sharp when enlarged, and on the black plane.
  Dib mask;
  mask.Header(2, 1, 1, 0, 0, {0x000000, 0xFFFFFF});
  mask.bits = {0x40, 0, 0, 0};  // pixel 0 black, pixel 1 white
  const std::vector<uint8_t> sharp = RenderImage(15, 6, 1, 1, false, mask, ImageCall{0, 0, 6, 1, 0, 0, 2, 1});
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Channel(sharp, 6, 0, x, 1), x < 3 ? 0 : 255) << x;
  const std::vector<uint8_t> black = RenderImage(0, 8, 1, 1, false, mask, ImageCall{0, 0, 8, 1, 0, 0, 2, 1});
  // Each source pixel covers four of the eight: the black one clears the high half of the byte and
  // the white one sets the low half.
  EXPECT_EQ(black[0], 0x0F);
}

TEST(Images, ResolutionSynthesisDoublesEnlargedImages) {
  std::mt19937 random(7);
  const int w = 12, h = 9;
  std::vector<uint32_t> pixels(size_t(w) * h);
  // Mixes two far apart colours at random and varies the low four bits of each channel, which
  // gives the synthesis both strong edges and fine differences to work on.
  for (uint32_t& p : pixels) p = ((random() & 1) ? 0xF0E0D0u : 0x102030u) ^ uint32_t(random() & 0x0F0F0F);
  const Dib dib = Rgb(w, h, [&](int x, int y) { return pixels[size_t(y) * w + x]; });
  ImageCall call{0, 0, 2 * w, 2 * h, 0, 0, w, h};
  call.resSyn = 1;
  // Bands of 5 lines cut the 18 lines of the page at odd places, so the synthesised rows must also
  // join correctly from band to band.
  const std::vector<uint8_t> page = RenderImage(15, 2 * w, 2 * h, 5, false, dib, call);
  // The reference: DoResSyn over the source with two pixels of edge around it.
  const int pw = w + 4, ph = h + 4;
  std::vector<uint8_t> in(size_t(3) * pw * ph), out(size_t(3) * 4 * w * h);
  // One array holds the row pointers for both images: first ph for each of the three input planes,
  // then 2 * h for each output plane.
  std::vector<uint8_t*> rows(size_t(3) * (ph + 2 * h));
  uint8_t** planesIn[3];
  uint8_t** planesOut[3];
  for (int p = 0; p < 3; ++p) {
    planesIn[p] = rows.data() + size_t(p) * ph;
    planesOut[p] = rows.data() + size_t(3) * ph + size_t(p) * 2 * h;
    for (int y = 0; y < ph; ++y) {
      planesIn[p][y] = in.data() + (size_t(p) * ph + y) * pw;
      // Coordinates are clamped, so the two-pixel border repeats the nearest edge pixel: padded
      // columns 0, 1 and 2 all take source column 0.
      for (int x = 0; x < pw; ++x)
        planesIn[p][y][x] = uint8_t(pixels[size_t(std::clamp(y - 2, 0, h - 1)) * w + std::clamp(x - 2, 0, w - 1)] >> (8 * p));
    }
    for (int y = 0; y < 2 * h; ++y) planesOut[p][y] = out.data() + (size_t(p) * 2 * h + y) * 2 * w;
  }
  RESSYNIMAGE src{uint16_t(ph), uint16_t(pw), {}, planesIn}, dst{0, 0, {}, planesOut};
  ASSERT_EQ(DoResSyn(&src, &dst), 0);
  int wrong = 0, differsFromCopy = 0;
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x)
      for (int p = 0; p < 3; ++p) {
        wrong += Channel(page, 2 * w, y, x, p) != planesOut[p][y][x];
        differsFromCopy += planesOut[p][y][x] != uint8_t(pixels[size_t(y / 2) * w + x / 2] >> (8 * p));
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(differsFromCopy, 0);  // the synthesis did more than repeat pixels
}

TEST(Images, ClipBrushAndRefusals) {
  const Dib chart = Rgb(40, 30, Chart);
  // The right and bottom edges are exclusive: columns 10 to 19 and rows 5 to 11 are painted.
  const QZRECT clip{10, 5, 20, 12};
  ImageCall call{0, 0, 40, 30, 0, 0, 40, 30};
  call.clip = &clip;
  const std::vector<uint8_t> clipped = RenderImage(15, 40, 30, 8, false, chart, call);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= 10 && x < 20 && y >= 5 && y < 12;
      EXPECT_EQ(Channel(clipped, 40, y, x, 0), in ? int(Chart(x, y) & 255) : 255) << x << "," << y;
    }
  // Pattern copy without a brush paints the draw mode's text colour.
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(15, 8, 8, 8, false);
  Recording r(driver, page, 15);
  ImageCall fill{0, 0, 8, 8, 0, 0, 40, 30};
  fill.rop = 0x00F00021;
  EXPECT_EQ(Draw(r, driver, chart, fill, MakeDrawMode(13, 1, 0xFFFFFF, 0x00336699)), 1);
  // Refused: reading back, a bad header, short uncompressed bits, a foreign brush.
  Dib bad = chart;
  bad.info[14] = 16;
  EXPECT_EQ(Draw(r, driver, bad, ImageCall{0, 0, 8, 8, 0, 0, 8, 8}), 0);
  Dib shortBits = chart;
  // The header now claims 100 bytes of pixels where 30 rows of 120 bytes need 3600.
  Dib::Put32(shortBits.info, 20, 100);
  EXPECT_EQ(Draw(r, driver, shortBits, ImageCall{0, 0, 8, 8, 0, 0, 8, 8}), 0);
  uint8_t notABrush[64] = {};
  ImageCall foreign{0, 0, 8, 8, 0, 0, 8, 8};
  foreign.brush = notABrush;
  EXPECT_EQ(Draw(r, driver, chart, foreign), 0);
  const DRAWMODE mode = MakeDrawMode();
  EXPECT_EQ(RBStretchDIBits(r.Handle(), &driver, 1, 0, 0, 8, 8, 0, 0, 8, 8, chart.bits.data(), chart.info.data(),
                            nullptr, 0x00CC0020, nullptr, &mode, nullptr, 0, 0, 0),
            0);
  // Off the page or empty: nothing to draw, and no failure.
  EXPECT_EQ(Draw(r, driver, chart, ImageCall{100, 100, 8, 8, 0, 0, 8, 8}), 1);
  EXPECT_EQ(Draw(r, driver, chart, ImageCall{0, 0, 8, 8, 50, 0, 8, 8}), 1);
  EXPECT_EQ(Draw(r, driver, chart, ImageCall{0, 0, 0, 8, 0, 0, 8, 8}), 1);
  ASSERT_EQ(r.Close(), 0);
  Playback p(driver, page, 15, driver.lastOffset[2]);
  ASSERT_EQ(p.Open(), 0);
  const std::vector<uint8_t> out = p.RenderPage();
  // The text colour 0x00336699 has red 0x99 in its low byte and blue 0x33 above green. Finding it
  // unchanged also shows that the refused and empty calls after the fill painted nothing over this
  // pixel.
  EXPECT_EQ(Channel(out, 8, 3, 3, 0), 0x99);
  EXPECT_EQ(Channel(out, 8, 3, 3, 2), 0x33);
}

// Run-length rows, hand-encoded.
struct RleCase {
  const char* name;
  bool fourBit;
  std::vector<uint8_t> bytes;
  bandrast::RleResult result;
  std::vector<uint8_t> pixels;  // 4 x 3, rows from the top, when Ok
};

TEST(Images, RunLengthRows) {
  using bandrast::RleResult;
  // In the first case the bottom row is 5 5 7 8. The next takes three literal pixels, whose odd
  // count needs a pad byte, and a run of one. The top row skips two pixels by a delta and sets a
  // 6. In the four-bit case 0x12 over four pixels alternates 1 2 1 2.
  const RleCase cases[] = {
      {"runs and an absolute run", false,
       {2, 5, 1, 7, 1, 8, 0, 0, 0, 3, 1, 1, 1, 0, 1, 1, 0, 0, 0, 2, 2, 0, 1, 6, 0, 1},
       RleResult::Ok, {0, 0, 6, 0, 1, 1, 1, 1, 5, 5, 7, 8}},
      {"four-bit runs alternate", true, {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, RleResult::Ok,
       {0, 0, 0, 0, 3, 4, 5, 0, 1, 2, 1, 2}},
      {"no end of bitmap", false, {2, 5, 0, 0}, RleResult::Truncated, {}},
      {"absolute run cut short", false, {0, 4, 1, 2}, RleResult::Truncated, {}},
      {"delta cut short", false, {0, 2, 1}, RleResult::Truncated, {}},
      {"a run past the row", false, {5, 1, 0, 1}, RleResult::Corrupt, {}},
      {"a delta past the image", false, {0, 2, 1, 3, 0, 1}, RleResult::Corrupt, {}},
      {"rows past the image", false, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1}, RleResult::Corrupt, {}},
  };
  // Input that ends before its end mark is Truncated; input that would write outside the 4 x 3
  // image is Corrupt. The delta of 3 rows, for example, leads from row 0 to row 3, one beyond the
  // last.
  for (const RleCase& c : cases) {
    std::vector<uint8_t> out(12, 0);
    const bandrast::RleWindow window{0, 0, 4, 3, out.data()};
    EXPECT_EQ(bandrast::DecodeRle(c.bytes.data(), c.bytes.size(), c.fourBit, 4, 3, window), c.result) << c.name;
    if (c.result == RleResult::Ok) {
      EXPECT_EQ(out, c.pixels) << c.name;
    }
  }
  // A window keeps its part only.
  std::vector<uint8_t> part(2, 0xEE);
  const std::vector<uint8_t> bytes = {0, 4, 1, 2, 3, 4, 0, 1};
  // The window spans columns 1 up to but not including 3, so the pixels 1 2 3 4 leave 2 and 3. The
  // buffer has room for just those two.
  EXPECT_EQ(bandrast::DecodeRle(bytes.data(), bytes.size(), false, 4, 1, bandrast::RleWindow{1, 0, 3, 1, part.data()}),
            RleResult::Ok);
  EXPECT_EQ(part, (std::vector<uint8_t>{2, 3}));
}

TEST(Images, RunLengthSourcesDrawLikeTheirRows) {
  const std::vector<uint32_t> table = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  Dib plain;
  plain.Header(4, 2, 8, 0, 0, table);
  plain.bits = {1, 1, 2, 3, 0, 3, 3, 0};
  // Encodes the same rows as plain, bottom first: two 1s, a 2, a 3 and an end of row, then a 0,
  // two 3s, a 0 and the end of the bitmap.
  const std::vector<uint8_t> rle8 = {2, 1, 1, 2, 1, 3, 0, 0, 1, 0, 2, 3, 1, 0, 0, 1};
  Dib packed;
  packed.Header(4, 2, 8, 1, uint32_t(rle8.size()), table);
  packed.bits = rle8;
  const ImageCall call{0, 0, 8, 4, 0, 0, 4, 2};
  EXPECT_EQ(RenderImage(15, 8, 4, 4, false, packed, call), RenderImage(15, 8, 4, 4, false, plain, call));
  // Truncated or corrupt rows record nothing and answer 0; the size bounds the read.
  FakeDriver driver;
  Recording r(driver, MakePage(15, 8, 4, 4, false), 15);
  Dib cut = packed;
  // The buffer still holds the whole stream, but a stated size of 6 ends it after the bottom row's
  // three runs, before any end mark.
  Dib::Put32(cut.info, 20, 6);
  EXPECT_EQ(Draw(r, driver, cut, call), 0);
  Dib corrupt = packed;
  // A run of 9 does not fit into a row of 4 pixels.
  corrupt.bits[0] = 9;
  EXPECT_EQ(Draw(r, driver, corrupt, call), 0);
  Dib zero = packed;
  // For run-length data a size of 0 is refused, because it is the bound the decoder reads by.
  Dib::Put32(zero.info, 20, 0);
  EXPECT_EQ(Draw(r, driver, zero, call), 0);
}

}  // namespace

