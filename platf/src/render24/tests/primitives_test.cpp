#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives24.h"

namespace render24 {
namespace {

// A bitmap with its own memory; bands start white (255).
struct Bitmap {
  std::vector<uint8_t> bytes;
  QZBITMAP header{};

  Bitmap(int width, int height, int planes, int bits, uint8_t fill = 255) {
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.planes = static_cast<uint8_t>(planes);
    header.bitsPerPixel = static_cast<uint8_t>(bits);
    header.widthBytes = QZBitmapWidthBytes(header.width, header.bitsPerPixel);
    bytes.assign(size_t{header.widthBytes} * planes * height, fill);
    header.bits = bytes.data();
    header.planeBytes = uint32_t{header.widthBytes} * height;
  }
  uint8_t* Row(int line, int plane) { return bytes.data() + (size_t(line) * header.planes + plane) * header.widthBytes; }
  uint8_t At(int x, int y, int plane) { return Row(y, plane)[x]; }
  uint32_t Pixel(int x, int y) { return At(x, y, 0) | At(x, y, 1) << 8 | uint32_t(At(x, y, 2)) << 16; }
};

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

TEST(PixelOp, RasterOperationsAndBounds) {
  Bitmap band(8, 4, 3, 8);
  EXPECT_EQ(PixelOp(band.header, 2, 1, 0x123456, 0xF0), 0);
  EXPECT_EQ(band.Pixel(2, 1), 0x123456u);
  EXPECT_EQ(PixelOp(band.header, 2, 1, 0x123456, 0x5A), 0);  // abs(D - P) = 0
  EXPECT_EQ(band.Pixel(2, 1), 0u);
  EXPECT_EQ(PixelOp(band.header, 3, 1, 0x123456, 0x66), 1);  // not a two-operand code
  EXPECT_EQ(band.Pixel(3, 1), kWhite);
  const std::vector<uint8_t> before = band.bytes;
  for (auto [x, y] : {std::pair{-1, 0}, {8, 0}, {0, -1}, {0, 4}, {1000, 1000}})
    EXPECT_EQ(PixelOp(band.header, x, y, 0, 0x00), 0);
  EXPECT_EQ(band.bytes, before);
}

TEST(LineOp, RunsStepsAndBandEdges) {
  Bitmap band(10, 6, 3, 8);
  // A shallow line: runs of 3 along x, one row down between runs.
  RPLINE line{};
  line.startX = 1;
  line.startY = 1;
  line.xStep = 1;
  line.xStepBetween = 0;
  line.yStepBetween = 1;
  line.firstRun = 2;
  line.lastRun = 1;
  line.fullRuns = 2;
  line.baseRun = 3;
  line.error = -1;
  line.adjustPositive = -5;
  line.adjustOther = 3;  // second full run is one longer
  LineOp(band.header, line, 0x00, kRed);
  auto row = [&](int y) {
    std::string s;
    for (int x = 0; x < 10; ++x) s += band.Pixel(x, y) == 0 ? '#' : '.';
    return s;
  };
  EXPECT_EQ(row(0), "..........");
  EXPECT_EQ(row(1), ".##.......");
  EXPECT_EQ(row(2), "...###....");
  EXPECT_EQ(row(3), "......####");
  EXPECT_EQ(row(4), ".........#");  // the last run starts held at the right edge
  EXPECT_EQ(row(5), "..........");

  // A run that would leave the band stops at its last column and row.
  Bitmap small(4, 3, 3, 8);
  RPLINE steep{};
  steep.startX = 2;
  steep.startY = -5;  // the start is held inside the band
  steep.xStep = 1;
  steep.yStep = 7;
  steep.firstRun = 5;
  LineOp(small.header, steep, 0x00, kBlack);
  EXPECT_EQ(small.Pixel(2, 0), 0u);
  EXPECT_EQ(small.Pixel(3, 2), 0u);
  EXPECT_EQ(small.bytes.size(), size_t{4} * 3 * 3);
}

TEST(ScanRowsOp, SolidAndPatternSpans) {
  Bitmap band(12, 4, 3, 8);
  RPSCANROW rows[4]{};
  rows[0] = {0, 2, 5, {}};
  rows[1] = {1, 3, 3, {}};    // empty span
  rows[2] = {2, -4, 40, {}};  // cut to the band
  rows[3] = {9, 0, 12, {}};   // below the band
  struct {
    RPREALBRUSH brush;
  } solid{{0, kBlue, 0, 0, 0, 0, 0, 0, nullptr, nullptr}};
  ScanRowsOp(band.header, rows, 4, &solid.brush, 0xF0);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(band.Pixel(x, 0), x >= 2 && x < 5 ? kBlue : kWhite) << x;
    EXPECT_EQ(band.Pixel(x, 1), kWhite);
    EXPECT_EQ(band.Pixel(x, 2), kBlue);
  }
  // Without a brush the colour is black.
  ScanRowsOp(band.header, rows, 1, nullptr, 0xF0);
  EXPECT_EQ(band.Pixel(3, 0), 0u);

  // A 2x2 pattern, its pixels right after the record, origin (1, 1).
  struct {
    RPREALBRUSH brush;
    uint8_t pixels[2 * 2 * 3];
  } patterned{{3, 0, 0, 0, 1, 1, 2, 2, nullptr, nullptr}, {}};
  const uint8_t reds[2][2] = {{10, 20}, {30, 40}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      patterned.pixels[y * 6 + x] = reds[y][x];
      patterned.pixels[y * 6 + 2 + x] = 0;
      patterned.pixels[y * 6 + 4 + x] = 0;
    }
  RPSCANROW all[4];
  for (int y = 0; y < 4; ++y) all[y] = {static_cast<uint16_t>(y), 0, 12, {}};
  ScanRowsOp(band.header, all, 4, &patterned.brush, 0xF0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(band.At(x, y, 0), reds[(y + 1) % 2][(x + 1) % 2]) << x << "," << y;
}

TEST(BitBltOp, OneBitSourceTakesDrawModeColours) {
  Bitmap band(16, 2, 3, 8);
  Bitmap mono(16, 2, 1, 1, 0);
  mono.Row(0, 0)[0] = 0xA0;  // pixels 0 and 2 set
  BlitSource source{&mono.header, nullptr, 0, 0};
  ASSERT_EQ(BitBltOp(band.header, 0, 0, 16, 2, source, 0xCC, nullptr, kRed, kBlue), 0);
  EXPECT_EQ(band.Pixel(0, 0), kBlue);  // set bit: background
  EXPECT_EQ(band.Pixel(1, 0), kRed);   // clear bit: text colour
  EXPECT_EQ(band.Pixel(2, 0), kBlue);
  EXPECT_EQ(band.Pixel(0, 1), kRed);

  // A colour table replaces both: first entry for clear bits, second for set.
  const uint8_t table[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};  // blue, green, red
  source.colourTable = table;
  source.colourEntries = 2;
  BitBltOp(band.header, 0, 0, 16, 1, source, 0xCC, nullptr, kRed, kBlue);
  EXPECT_EQ(band.Pixel(0, 0), 0x040506u);
  EXPECT_EQ(band.Pixel(1, 0), 0x010203u);

  // Mono expansion starts at a bit offset.
  source = {&mono.header, nullptr, 0, 0x8001};
  BitBltOp(band.header, 0, 1, 16, 1, source, 0xCC, nullptr, kRed, kBlue);
  EXPECT_EQ(band.Pixel(0, 1), kRed);   // bit 1 clear
  EXPECT_EQ(band.Pixel(1, 1), kBlue);  // bit 2 set
}

TEST(BitBltOp, SolidBrushXorIsBitwise) {
  Bitmap band(4, 1, 3, 8, 0x0F);
  RPREALBRUSH brush{0, 0x00F0F0F0, 0, 0, 0, 0, 0, 0, nullptr, nullptr};
  BitBltOp(band.header, 0, 0, 4, 1, {}, 0x5A, &brush, 0, 0);
  EXPECT_EQ(band.Pixel(0, 0), 0xFFFFFFu);
}

TEST(BitBltOp, PatternOriginAndClipping) {
  Bitmap band(8, 8, 3, 8);
  std::vector<uint8_t> pattern(4 * 3 * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) pattern[y * 12 + x] = static_cast<uint8_t>(y * 4 + x);
  RPREALBRUSH brush{3, 0, 0, 0, 3, 5, 4, 3, pattern.data(), nullptr};
  BitBltOp(band.header, -2, -1, 20, 20, {}, 0xF0, &brush, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(band.At(x, y, 0), (((y - 5) % 3 + 3) % 3) * 4 + ((x - 3) % 4 + 4) % 4) << x << "," << y;

  // Starting at the band's width or height draws nothing.
  const std::vector<uint8_t> before = band.bytes;
  EXPECT_EQ(BitBltOp(band.header, 8, 0, 4, 4, {}, 0x00, nullptr, 0, 0), 0);
  EXPECT_EQ(BitBltOp(band.header, 0, 8, 4, 4, {}, 0x00, nullptr, 0, 0), 0);
  EXPECT_EQ(BitBltOp(band.header, -10, 0, 4, 4, {}, 0x00, nullptr, 0, 0), 0);
  EXPECT_EQ(band.bytes, before);
}

TEST(BitBltOp, CutLeftEdgeKeepsTheImageInPlace) {
  Bitmap band(6, 3, 3, 8);
  Bitmap image(6, 3, 3, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      for (int p = 0; p < 3; ++p) image.Row(y, p)[x] = static_cast<uint8_t>(y * 10 + x + p * 100);
  BitBltOp(band.header, -2, -1, 6, 3, {&image.header, nullptr, 0, 0}, 0xCC, nullptr, 0, 0);
  // Band pixel (x, y) shows image pixel (x + 2, y + 1).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(band.At(x, y, 1), (y + 1) * 10 + x + 2 + 100) << x << "," << y;
  EXPECT_EQ(band.At(4, 0, 0), 255);
  EXPECT_EQ(band.At(0, 2, 0), 255);

  // A cut 1-bit source advances its bit offset too.
  Bitmap band2(8, 1, 3, 8);
  Bitmap mono(16, 1, 1, 1, 0);
  mono.Row(0, 0)[0] = 0x20;  // pixel 2 set
  BitBltOp(band2.header, -2, 0, 16, 1, {&mono.header, nullptr, 0, 0}, 0xCC, nullptr, kRed, kBlue);
  EXPECT_EQ(band2.Pixel(0, 0), kBlue);
  EXPECT_EQ(band2.Pixel(1, 0), kRed);
}

TEST(BitBltOp, IndexedSources) {
  Bitmap band(4, 1, 3, 8);
  const uint8_t table[] = {0, 0, 0, 0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF};
  Bitmap eight(4, 1, 1, 8, 0);
  eight.Row(0, 0)[1] = 1;
  eight.Row(0, 0)[2] = 2;
  BitBltOp(band.header, 0, 0, 4, 1, {&eight.header, table, 3, 0}, 0xCC, nullptr, 0, 0);
  EXPECT_EQ(band.Pixel(0, 0), 0u);
  EXPECT_EQ(band.Pixel(1, 0), 0x302010u);
  EXPECT_EQ(band.Pixel(2, 0), 0xFFFFFFu);
  // Without a table an 8-bit value goes to all three planes.
  BitBltOp(band.header, 0, 0, 4, 1, {&eight.header, nullptr, 0, 0}, 0xCC, nullptr, 0, 0);
  EXPECT_EQ(band.Pixel(1, 0), 0x010101u);

  Bitmap four(4, 1, 1, 4, 0);
  four.Row(0, 0)[0] = 0x12;  // pixel 0 index 1, pixel 1 index 2
  BitBltOp(band.header, 0, 0, 4, 1, {&four.header, table, 3, 0}, 0xCC, nullptr, 0, 0);
  EXPECT_EQ(band.Pixel(0, 0), 0x302010u);
  EXPECT_EQ(band.Pixel(1, 0), 0xFFFFFFu);
  EXPECT_EQ(BitBltOp(band.header, 0, 0, 4, 1, {&four.header, nullptr, 0, 0}, 0xCC, nullptr, 0, 0), -1);
}

TEST(BitBltOp, MonoPatternTakesTheTransferColours) {
  Bitmap band(4, 2, 3, 8);
  struct {
    RPMONOPATTERN header;
    uint8_t bits[2];
  } mono{{kRed, kBlue, 2, 2, 1}, {0x80, 0x40}};
  std::vector<uint8_t> pixels(4 * 4 * 3, 0x77);
  RPREALBRUSH brush{3, 0, 0, 0, 0, 0, 4, 4, pixels.data(), &mono};
  BitBltOp(band.header, 0, 0, 4, 2, {}, 0xF0, &brush, kBlack, kWhite);
  // Each bit of the 2x2 record covers 2x2 pattern pixels: set gives the text colour.
  EXPECT_EQ(band.Pixel(0, 0), kBlack);
  EXPECT_EQ(band.Pixel(1, 1), kBlack);
  EXPECT_EQ(band.Pixel(2, 0), kWhite);
  EXPECT_EQ(mono.header.colour, kBlack);
}

}  // namespace
}  // namespace render24
