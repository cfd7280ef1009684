// The banded bitmap object: geometry, the cursor, and the half turn against
// a per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bitmapobj.h"

namespace {

// A line of one plane is rounded up to a multiple of 4 bytes: 33 one-bit pixels take 5 bytes and
// get 8, and 7 pixels of 24 bits take 21 and get 24. The bytes of a plane are that width times the
// height.
TEST(BitmapObj, Geometry) {
  struct Case {
    USHORT width, height, planes, bpp;
    uint16_t widthBytes;
    uint32_t planeBytes;
  } cases[] = {
      {13, 1, 1, 1, 4, 4},     // 2 bytes rounded up to 4
      {5, 2, 3, 8, 8, 16},     // 2 x 3 x 8 = 48 bytes in all
      {32, 3, 1, 1, 4, 12},    // exactly 4 bytes
      {33, 2, 4, 1, 8, 16},
      {7, 1, 1, 24, 24, 24},
  };
  for (auto& c : cases) {
    // Starts at a value other than 0, so the test sees that the constructor wrote the result.
    LONG r = -99;
    BITMAP_OBJ b(nullptr, c.width, c.height, c.planes, c.bpp, 0, &r, 0x5A, 1);
    ASSERT_EQ(r, 0);
    const _tagQZBITMAP* h = b.Header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, 0);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->height, c.height);
    EXPECT_EQ(h->widthBytes, c.widthBytes) << c.width << "x" << c.bpp;
    EXPECT_EQ(h->planes, c.planes);
    EXPECT_EQ(h->bitsPerPixel, c.bpp);
    const uint32_t planeBytes = h->planeBytes;  // a packed field: no reference to it
    EXPECT_EQ(planeBytes, c.planeBytes);
    const void* device = h->device;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(h->scansPerSegment, 0);
    const auto* bits = static_cast<const uint8_t*>(h->bits);
    // The fill byte must reach every plane and the padding at the line ends as well.
    for (uint32_t i = 0; i < c.planeBytes * c.planes; ++i) ASSERT_EQ(bits[i], 0x5A);
  }
}

// A failed build leaves an object without a header, and its methods must then answer with a code
// or null instead of using one. The same r is passed to each constructor, so each must write its
// own result.
TEST(BitmapObj, BuildFailures) {
  LONG r = 0;
  BITMAP_OBJ flagged(nullptr, 8, 8, 1, 1, 1, &r, 0, 1);
  EXPECT_EQ(r, BITMAP_BAD_FLAG);
  EXPECT_EQ(flagged.Header(), nullptr);
  EXPECT_EQ(flagged.GotoScan(0), BITMAP_NO_HEADER);
  EXPECT_EQ(flagged.NextScan(), BITMAP_NO_HEADER);
  EXPECT_EQ(flagged.FillBitmap(0), BITMAP_NO_HEADER);
  EXPECT_EQ(flagged.GetScanlinePtr(0), nullptr);
  // One line of 65535 bytes rounds up to 65536. Times 65535 lines and 255 planes that is about 1.1
  // million million bytes, far more than 32 bits can count.
  BITMAP_OBJ huge(nullptr, 65535, 65535, 255, 8, 0, &r, 0, 1);
  EXPECT_EQ(r, BITMAP_NO_MEMORY);
  BITMAP_OBJ wrappedNull(nullptr, &r);
  EXPECT_EQ(r, BITMAP_NO_HEADER);
}

// The planes are interleaved by line. With 8 bytes per plane line and 3 planes a full line takes
// 24 bytes, so plane p of line n starts at 24 * n + 8 * p.
TEST(BitmapObj, CursorWalksLinesAndPlanes) {
  LONG r = 0;
  BITMAP_OBJ b(nullptr, 5, 2, 3, 8, 0, &r, 0, 1);
  ASSERT_EQ(r, 0);
  auto* bits = static_cast<unsigned char*>(b.Header()->bits);
  EXPECT_EQ(b.GetScanlinePtr(0), bits);
  EXPECT_EQ(b.GetPrevScanlinePtr(0), nullptr);
  EXPECT_EQ(b.GetNextScanlinePtr(1), bits + 24 + 8);
  EXPECT_EQ(b.GetScanlinePtr(3), nullptr);  // no such plane
  ASSERT_EQ(b.NextScan(), 0);
  EXPECT_EQ(b.Line(), 1);
  EXPECT_EQ(b.GetScanlinePtr(2), bits + 24 + 16);
  EXPECT_EQ(b.GetPrevScanlinePtr(2), bits + 16);
  EXPECT_EQ(b.GetNextScanlinePtr(0), nullptr);  // the last line
  EXPECT_EQ(b.NextScan(), BITMAP_END_OF_BITMAP);
  EXPECT_EQ(b.Line(), 0);
  EXPECT_EQ(b.GetScanlinePtr(0), nullptr);
  EXPECT_EQ(b.NextScan(), BITMAP_END_OF_BITMAP);
  // GotoScan brings the cursor back from the end.
  EXPECT_EQ(b.GotoScan(1), 0);
  EXPECT_EQ(b.GetScanlinePtr(1), bits + 24 + 8);
  EXPECT_EQ(b.GotoScan(2), BITMAP_END_OF_BITMAP);
  EXPECT_EQ(b.Line(), 0);
  EXPECT_EQ(b.GetScanlinePtr(0), nullptr);
  // Filling does not depend on the cursor, which is at the end here. Byte 47 is the last of the 2
  // x 24.
  EXPECT_EQ(b.FillBitmap(0xFF), 0);
  EXPECT_EQ(bits[47], 0xFF);
}

TEST(BitmapObj, WrappingBringsTheHeaderToOneSegment) {
  std::vector<uint8_t> bits(4 * 100);
  _tagQZBITMAP h{};
  h.width = 32;
  h.height = 100;
  h.widthBytes = 4;
  h.planes = 1;
  h.bitsPerPixel = 1;
  h.bits = bits.data();
  h.planeBytes = 400;
  h.segmentIndex = 3;
  // Fewer lines than the height of 100, so the header describes a bitmap split into segments.
  // Wrapping must raise this to 100 and clear the segment index and fill bytes.
  h.scansPerSegment = 64;
  h.fillBytes = 9;
  LONG r = -1;
  {
    BITMAP_OBJ b(&h, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(h.scansPerSegment, 100);
    EXPECT_EQ(h.segmentIndex, 0);
    EXPECT_EQ(h.fillBytes, 0);
    EXPECT_EQ(b.GetScanlinePtr(0), bits.data());
  }
  const void* kept = h.bits;
  EXPECT_EQ(kept, bits.data());  // left alone
  // A value of 0 must stay 0 and not be raised to the height.
  h.scansPerSegment = 0;
  BITMAP_OBJ again(&h, &r);
  EXPECT_EQ(h.scansPerSegment, 0);
}

// The reference: every pixel by itself.
int Pixel(const _tagQZBITMAP& h, const std::vector<uint8_t>& bits, size_t line, size_t plane, size_t x) {
  const uint8_t* row = bits.data() + (line * h.planes + plane) * h.widthBytes;
  if (h.bitsPerPixel == 8) return row[x];
  // The leftmost pixel is the highest bit of its byte: pixel 12 is in byte 1, shifted down by 7 -
  // 4 = 3.
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

void SetPixel(const _tagQZBITMAP& h, std::vector<uint8_t>& bits, size_t line, size_t plane, size_t x, int v) {
  uint8_t* row = bits.data() + (line * h.planes + plane) * h.widthBytes;
  if (h.bitsPerPixel == 8) {
    row[x] = uint8_t(v);
    return;
  }
  const uint8_t mask = uint8_t(0x80 >> (x % 8));
  // Only the one bit changes; the other seven pixels of the byte keep their values.
  row[x / 8] = uint8_t(v ? row[x / 8] | mask : row[x / 8] & ~mask);
}

// Builds the expected buffer for a half turn of the first n lines. It reads from before and writes
// to a copy, so no pixel is read after it was overwritten. Later lines and the unused bytes at the
// end of each line keep their content.
std::vector<uint8_t> NaiveTurn(const _tagQZBITMAP& h, const std::vector<uint8_t>& before, size_t n) {
  std::vector<uint8_t> after = before;
  const size_t length = h.bitsPerPixel == 8 ? h.width : (h.width + 7u) / 8u;
  // For one-bit pixels the loop covers whole bytes. A width of 13 uses 2 bytes, so x runs to 15,
  // and pixels 13 to 15 are expected as 1.
  const size_t pixels = h.bitsPerPixel == 8 ? h.width : length * 8;
  for (size_t k = 0; k < n; ++k)
    for (size_t p = 0; p < h.planes; ++p)
      for (size_t x = 0; x < pixels; ++x)
        SetPixel(h, after, k, p, x, x < h.width ? Pixel(h, before, n - 1 - k, p, h.width - 1 - x) : 1);
  return after;
}

TEST(BitmapObj, Rotate180MatchesAPerPixelReference) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Case {
    USHORT width, height, planes, bpp, lines;
  } cases[] = {
      {13, 3, 1, 1, 3},  {13, 4, 1, 1, 4}, {16, 5, 2, 1, 5}, {9, 6, 3, 1, 3}, {1, 2, 1, 1, 2},
      {31, 7, 4, 1, 6},  {5, 3, 3, 8, 3},  {6, 4, 1, 8, 4},  {7, 9, 2, 8, 8}, {40, 2, 1, 1, 9},  // more lines than height
  };
  for (auto& c : cases) {
    LONG r = 0;
    BITMAP_OBJ b(nullptr, c.width, c.height, c.planes, c.bpp, 0, &r, 0, 1);
    ASSERT_EQ(r, 0);
    _tagQZBITMAP& h = *b.Header();
    auto* bits = static_cast<uint8_t*>(h.bits);
    const size_t total = size_t(h.planes) * h.planeBytes;
    // Padding gets random bytes too, so the comparison shows whether the turn changes bytes it
    // must leave alone.
    for (size_t i = 0; i < total; ++i) bits[i] = uint8_t(rng());
    std::vector<uint8_t> before(bits, bits + total);
    ASSERT_EQ(b.Rotate180(c.lines), 0);
    // A line count above the height is expected to act as the height: the last case asks for 9
    // lines of 2.
    std::vector<uint8_t> want = NaiveTurn(h, before, std::min<size_t>(c.lines, c.height));
    std::vector<uint8_t> got(bits, bits + total);
    EXPECT_EQ(got, want) << c.width << "x" << c.height << " planes " << c.planes << " bpp " << c.bpp << " lines "
                         << c.lines;
  }
}

TEST(BitmapObj, Rotate180MovesPixelZeroToTheLastPixelOfTheLastLine) {
  LONG r = 0;
  BITMAP_OBJ b(nullptr, 13, 3, 1, 1, 0, &r, 0, 1);
  auto* bits = static_cast<uint8_t*>(b.Header()->bits);
  bits[0] = 0x80;  // pixel 0 of line 0
  ASSERT_EQ(b.Rotate180(3), 0);
  for (int line = 0; line < 3; ++line) {
    const uint8_t* row = bits + 4 * line;
    EXPECT_EQ(row[1] & 0x07, 0x07) << "padding of line " << line;
    EXPECT_EQ(row[0], 0) << line;
    // The mask takes pixels 8 to 12 and leaves out the three padding bits tested above.
    EXPECT_EQ(row[1] & 0xF8, line == 2 ? 0x08 : 0) << line;  // pixel 12 = bit 3 of byte 1
  }
}

}  // namespace
