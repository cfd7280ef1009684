// Thinning and separation of composite black in the colour band.
#include <gtest/gtest.h>

#include <memory>

#include "bitmapobj.h"
#include "composite_black.h"

namespace {

// Level 0 patterns by row: a set bit is a pixel whose ink thinning removes from solid black.
constexpr uint8_t kLevel0[8] = {84, 97, 86, 169, 86, 172, 81, 150};

// In a 1-bit colour band a clear bit is ink, in a black band a set bit is, so blank bands are
// filled with 0xFF and 0.
std::unique_ptr<BITMAP_OBJ> Band(USHORT w, USHORT h, USHORT planes, USHORT bits, uint8_t fill) {
  LONG result = 1;
  auto b = std::make_unique<BITMAP_OBJ>(nullptr, w, h, planes, bits, 0, &result, fill, 1);
  EXPECT_EQ(result, 0);
  return b;
}

uint8_t* Row(BITMAP_OBJ& b, int line, int plane) {
  const QZBITMAP& h = *b.Header();
  return static_cast<uint8_t*>(h.bits) + (size_t(line) * h.planes + plane) * h.widthBytes;
}

// Composite black (no ink bit clear in all three planes is ink in all).
void Ink(BITMAP_OBJ& b, int line, int x, int planes = 3) {
  // The leftmost pixel is the top bit: x = 10 clears 0x20 in byte 1, and planes = 1 inks the first
  // plane alone.
  for (int p = 0; p < planes; ++p) Row(b, line, p)[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
}

TEST(Separation, OneBitPlanesMoveCompositeBlackOnly) {
  auto colour = Band(20, 3, 3, 1, 0xFF);
  auto black = Band(20, 3, 1, 1, 0);
  // Pixels 3 to 5 are the bits 0x10, 0x08 and 0x04, which reach the black band as 0x1C.
  for (int x = 3; x <= 5; ++x) Ink(*colour, 1, x);
  Ink(*colour, 1, 10, 1);  // cyan alone stays colour
  for (int p = 0; p < 3; ++p) std::fill_n(Row(*colour, 2, p), colour->Header()->widthBytes, 0);
  ASSERT_EQ(SeparateCompositeBlack(colour.get(), black.get(), 1, 300, 300, 300, 300, nullptr), 0);
  EXPECT_EQ(Row(*black, 1, 0)[0], 0x1C);
  EXPECT_EQ(Row(*black, 1, 0)[1], 0x00);
  EXPECT_EQ(Row(*colour, 1, 0)[0], 0xFF);
  EXPECT_EQ(Row(*colour, 1, 1)[0], 0xFF);
  EXPECT_EQ(Row(*colour, 1, 0)[1], 0xDF);  // the cyan pixel
  // A whole black row: only the 20 pixels, not the row's padding.
  EXPECT_EQ(Row(*black, 2, 0)[0], 0xFF);
  // Twenty pixels fill two bytes and half of the third; the zeros in the colour row's padding must
  // not count as ink.
  EXPECT_EQ(Row(*black, 2, 0)[2], 0xF0);
  EXPECT_EQ(Row(*black, 2, 0)[3], 0x00);
  EXPECT_EQ(Row(*black, 0, 0)[0], 0x00);
}

TEST(Separation, FinerBlackBitmapGetsDoubledBits) {
  auto colour = Band(20, 3, 3, 1, 0xFF);
  auto black = Band(40, 6, 1, 1, 0);
  for (int x = 3; x <= 5; ++x) Ink(*colour, 1, x);
  ASSERT_EQ(SeparateCompositeBlack(colour.get(), black.get(), 1, 300, 300, 600, 600, nullptr), 0);
  for (int line : {2, 3}) {
    EXPECT_EQ(Row(*black, line, 0)[0], 0x03) << line;  // pixels 6..11
    EXPECT_EQ(Row(*black, line, 0)[1], 0xF0) << line;
  }
  EXPECT_EQ(Row(*black, 1, 0)[0], 0x00);
  EXPECT_EQ(Row(*black, 4, 0)[0], 0x00);
}

TEST(Separation, IndexedAndBytePlanes) {
  // Index 0 counts as black. A moved pixel becomes 255 in the colour band, while index 1 stays.
  auto indexed = Band(10, 2, 1, 8, 7);
  auto black = Band(10, 2, 1, 1, 0);
  Row(*indexed, 1, 0)[0] = 0;
  Row(*indexed, 1, 0)[9] = 0;
  Row(*indexed, 1, 0)[4] = 1;
  ASSERT_EQ(SeparateCompositeBlack(indexed.get(), black.get(), 2, 300, 300, 300, 300, nullptr), 0);
  EXPECT_EQ(Row(*black, 1, 0)[0], 0x80);
  EXPECT_EQ(Row(*black, 1, 0)[1], 0x40);
  EXPECT_EQ(Row(*indexed, 1, 0)[0], 255);
  EXPECT_EQ(Row(*indexed, 1, 0)[9], 255);
  EXPECT_EQ(Row(*indexed, 1, 0)[4], 1);

  auto rgb = Band(10, 1, 3, 8, 200);
  auto black2 = Band(10, 1, 1, 1, 0);
  for (int p = 0; p < 3; ++p) Row(*rgb, 0, p)[2] = 0;
  Row(*rgb, 0, 0)[5] = Row(*rgb, 0, 1)[5] = 0;  // blue left: not black
  ASSERT_EQ(SeparateCompositeBlack(rgb.get(), black2.get(), 64, 300, 300, 300, 300, nullptr), 0);
  EXPECT_EQ(Row(*black2, 0, 0)[0], 0x20);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Row(*rgb, 0, p)[2], 255);
  EXPECT_EQ(Row(*rgb, 0, 0)[5], 0);

  // Wide rows go sixteen pixels at a time where they can.
  auto wide = Band(40, 1, 3, 8, 200);
  auto black4 = Band(40, 1, 1, 1, 0);
  // 40 pixels are two blocks of sixteen and a tail of eight, and each part gets one black pixel;
  // 25 is the near miss inside a block.
  for (int x : {3, 20, 37})
    for (int p = 0; p < 3; ++p) Row(*wide, 0, p)[x] = 0;
  Row(*wide, 0, 0)[25] = Row(*wide, 0, 2)[25] = 0;  // green left: not black
  ASSERT_EQ(SeparateCompositeBlack(wide.get(), black4.get(), 64, 300, 300, 300, 300, nullptr), 0);
  const uint8_t want[5] = {0x10, 0x00, 0x08, 0x00, 0x04};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(*black4, 0, 0)[i], want[i]) << i;
  for (int x : {3, 20, 37}) EXPECT_EQ(Row(*wide, 0, 1)[x], 255) << x;
  EXPECT_EQ(Row(*wide, 0, 1)[25], 200);

  // The bitmap is zero throughout, but with 4 as the third argument it is left alone and the call
  // still returns 0.
  auto other = Band(10, 1, 3, 8, 0);
  auto black3 = Band(10, 1, 1, 1, 0);
  EXPECT_EQ(SeparateCompositeBlack(other.get(), black3.get(), 4, 300, 300, 300, 300, nullptr), 0);
  EXPECT_EQ(Row(*black3, 0, 0)[0], 0);
  EXPECT_EQ(Row(*other, 0, 0)[0], 0);
}

TEST(Thinning, SolidBlackLosesThePatternBits) {
  // Rows are thinned in place, top down: the row above is seen as it was
  // left, so from row 2 on its cleared pairs protect the pixels below them.
  struct Case {
    int level;
    uint8_t rows[3];
  } cases[] = {{0, {84, 97, 22}}, {2, {22, 97, 1}}, {9, {22, 97, 1}}};  // 9 is taken as the normal level 2
  // At level 0, row 2 alone would be 86; the bit 0x40, also set in row 1's 97, stays inked, which
  // leaves 22.
  for (const Case& c : cases) {
    auto colour = Band(16, 10, 3, 1, 0x00);
    ThinCompositeBlack(colour.get(), c.level);
    for (int r = 0; r < 3; ++r)
      for (int p = 0; p < 3; ++p) EXPECT_EQ(Row(*colour, r, p)[0], c.rows[r]) << c.level << " " << r;
  }
}

TEST(Thinning, EdgesAndIsolatedPixelsStay) {
  auto colour = Band(16, 5, 3, 1, 0xFF);
  for (int r = 1; r <= 3; ++r)
    for (int p = 0; p < 3; ++p) Row(*colour, r, p)[0] = 0;
  ThinCompositeBlack(colour.get(), 0);
  EXPECT_EQ(Row(*colour, 1, 0)[0], 0x00);      // white above: kept
  // Row 1 kept its ink, so it protects nothing here and row 2 gets the full pattern, unlike in
  // solid black.
  EXPECT_EQ(Row(*colour, 2, 1)[0], kLevel0[2]);  // inside: thinned
  EXPECT_EQ(Row(*colour, 3, 2)[0], 0x00);      // white below: kept

  for (int level = 0; level < 5; ++level)
    for (int r = 0; r < 8; ++r)
      for (int x : {0, 3, 7, 12}) {
        auto band = Band(16, 8, 3, 1, 0xFF);
        Ink(*band, r, x);
        ThinCompositeBlack(band.get(), level);
        EXPECT_EQ(Row(*band, r, 0)[x / 8], uint8_t(~(0x80 >> (x % 8)))) << level << " " << r << " " << x;
      }
}

// Thinning has to come first: it removes ink from black pixels while they are still in the colour
// band, and separation then moves only those left.
TEST(Thinning, ThinnedPixelsGetNoInkAtAll) {
  auto colour = Band(16, 6, 3, 1, 0x00);
  auto black = Band(16, 6, 1, 1, 0);
  ThinCompositeBlack(colour.get(), 0);
  uint8_t cleared[6];
  // A bit survives the AND only if no plane has ink there; saved now because separation rewrites
  // the colour rows to 0xFF.
  for (int r = 0; r < 6; ++r) cleared[r] = Row(*colour, r, 0)[0] & Row(*colour, r, 1)[0] & Row(*colour, r, 2)[0];
  EXPECT_EQ(cleared[0], kLevel0[0]);
  ASSERT_EQ(SeparateCompositeBlack(colour.get(), black.get(), 1, 300, 300, 300, 300, nullptr), 0);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(Row(*black, r, 0)[0], uint8_t(~cleared[r])) << r;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Row(*colour, r, p)[0], 0xFF) << r;
  }
}

}  // namespace
