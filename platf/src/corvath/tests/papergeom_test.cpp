/*
 * Checks paper geometry: paper codes turned into bits and back, page formats in pixels, custom
 * size limits and the invariance test. Format sends a request for one paper through
 * VPGetCapabilities, and ExpectFormat compares the resulting words. Words 0 and 1 are the size, 2
 * to 5 the margins left, right, top and bottom, and 6 to 9 their minimums. The ModelCaps tests
 * work on the fixture's capabilities and its setting store, while the bad-margin test builds a
 * database image of its own.
 */
#include <gtest/gtest.h>

#include "caps_fixture.h"
#include "papergeom.h"

using namespace captest;

namespace {

constexpr ULONG kLetter = 1u << 31, kA4 = 1u << 28, kEnvelope10 = 1u << 25, kBannerLetter = 1u << 17, kCustom = 1;

// Compares only as many words as are listed, so a short list checks just the front of the format.
void ExpectFormat(const PAPERFORMAT& f, std::initializer_list<uint16_t> words) {
  int i = 0;
  for (uint16_t w : words) {
    EXPECT_EQ(f.words[i], w) << "word " << i;
    ++i;
  }
}

TEST(PaperBits, CodesAndBits) {
  // Several codes can share a bit: 20 and 275 both give envelope 10, and the way back answers 275.
  // Only the low 16 bits of a code count, so 0x10000 + 9 is A4.
  struct {
    int code;
    ULONG bit;
  } cases[] = {{1, kLetter}, {9, kA4}, {20, kEnvelope10}, {275, kEnvelope10}, {27, 1u << 23}, {276, 1u << 23},
               {31, 1u << 22}, {263, 1u << 24}, {273, 1u << 14}, {274, 1}, {0x10000 + 9, kA4}};
  for (auto& c : cases) {
    // Preset to 7 to show that success writes both words and that an unknown code leaves the first
    // one alone.
    ULONG b[2] = {7, 7};
    EXPECT_EQ(PaperSizeIndextoBitfield(c.code, b), 0) << c.code;
    EXPECT_EQ(b[0], c.bit) << c.code;
    EXPECT_EQ(b[1], 0u);
  }
  ULONG b[2] = {7, 7};
  EXPECT_EQ(PaperSizeIndextoBitfield(2, b), -801);
  EXPECT_EQ(b[0], 7u);

  // The way back needs exactly one known paper bit. With no paper bits, a single source bit in
  // word 7 decides instead, and two of them fail. On failure the code keeps its preset 99.
  struct {
    ULONG w0, w1, sources;
    int result;
    unsigned short code;
  } back[] = {{kEnvelope10, 0, 0, 0, 275},      {1u << 23, 0, 0, 0, 276}, {kLetter, 0, 0, 0, 1},
              {kLetter | kA4, 0, 0, -801, 99},  {0, 1, 0, -801, 99},      {0, 0, 0x20000000, 0, 4},
              {0, 0, 0x80000000, 0, 1},          {0, 0, 0x30000000, -801, 99}, {0, 0, 0, -801, 99},
              {2, 0, 0, -801, 99}};
  for (auto& c : back) {
    PapersSupported p{};
    p.words[0] = c.w0;
    p.words[1] = c.w1;
    p.words[7] = c.sources;
    unsigned short code = 99;
    EXPECT_EQ(PaperSizeBitfieldtoIndex(&code, p), c.result) << c.w0 << "/" << c.sources;
    EXPECT_EQ(code, c.code);
  }
}

// Without a result pointer an error fails the test at once; with one, the caller judges it.
PAPERFORMAT Format(VPCapabilities& caps, ULONG bits, uint16_t res, uint16_t orientation, uint16_t cw = 0,
                   uint16_t ch = 0, long* result = nullptr) {
  PaperRequest r{bits, 0, res, res, orientation, cw, ch};
  PAPERFORMAT f{};
  long e = VPGetCapabilities(&caps, 3, &r, &f);
  if (result) *result = e;
  else EXPECT_EQ(e, 0);
  return f;
}

TEST_F(ModelCaps, LetterPortraitOnTheGrid) {
  // 20400 x 26400, margins 600 600 240 1608 at a 300 dpi grid.
  ExpectFormat(Format(*caps, kLetter, 300, 1), {2550, 3300, 75, 75, 30, 201, 75, 75, 30, 201, 0, 90});
  // Database units are 1/2400 inch: 20400 / 8 = 2550 at 300 dpi, and twice that at 600.
  ExpectFormat(Format(*caps, kLetter, 600, 1), {5100, 6600, 150, 150, 60, 402, 150, 150, 60, 402, 0, 90});
  // PrintRegion was read (bottom above half an inch) and stored as 0.
  EXPECT_TRUE(StoreHas(u"PrintRegion"));
}

// 2276 is 284 x 8 + 4, so the right margin takes the 4 spare pixels and grows from 102 to 106.
TEST_F(ModelCaps, AlignmentOfThePrintableWidth) {
  // A4: 2480 - 102 - 102 = 2276, 4 short of a multiple of 8.
  ExpectFormat(Format(*caps, kA4, 300, 1), {2480, 3507, 102, 106, 30, 201, 102, 106, 30, 201, 0, 90});
}

TEST_F(ModelCaps, LandscapeRotations) {
  // Rotation 90: left = old top, right = old bottom, top = old right, bottom = old left.
  ExpectFormat(Format(*caps, kLetter, 300, 2), {3300, 2550, 30, 201, 75, 75, 30, 201, 75, 75, 0, 90});
  // A4 turned: 2480 high, 102 + 102 at the sides of the head: aligned vertically.
  ExpectFormat(Format(*caps, kA4, 300, 2), {3507, 2480, 30, 201, 102, 106, 30, 201, 102, 106, 0, 90});
  // Banner letter turns by 270: left = old bottom, right = old top, top = old left, bottom = old right.
  ExpectFormat(Format(*caps, kBannerLetter, 300, 2), {3300, 2550, 0, 0, 75, 75, 0, 0, 75, 75, 0, 270});
}

TEST_F(ModelCaps, PrintRegionMovesTheBottomMargin) {
  // Half an inch is 1200 units, so 408 are left over, or 51 pixels: 30 + 51 = 81, 201 + 51 = 252
  // and 201 - 51 = 150.
  StoreWord(u"PrintRegion", 1);
  // Bottom 1608: 408 moves to the top margin and both minimums.
  ExpectFormat(Format(*caps, kLetter, 300, 1), {2550, 3300, 75, 75, 81, 252, 75, 75, 81, 150, 0, 90});
}

TEST_F(ModelCaps, BottomOfHalfAnInchNeverReadsTheSetting) {
  Format(*caps, kEnvelope10, 300, 1);
  // Reading the setting would have stored it, so its absence shows that it was not read.
  EXPECT_FALSE(StoreHas(u"PrintRegion"));
}

TEST_F(ModelCaps, CustomSizes) {
  PAPERRANGE r;
  uint16_t res[2] = {300, 300};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 11, res, &r), 0);
  EXPECT_EQ(r.minWidth, 900);
  EXPECT_EQ(r.maxWidth, 2550);
  EXPECT_EQ(r.minHeight, 1500);
  EXPECT_EQ(r.maxHeight, 4200);
  // The two resolutions scale separately: the width doubles to 5100 and the height halves to 2100.
  caps->GetCustomPaperRange(&r, 600, 150);
  EXPECT_EQ(r.maxWidth, 5100);
  EXPECT_EQ(r.maxHeight, 2100);
  // Out of range in both: letter size; in range: as asked (1/300 inch).
  ExpectFormat(Format(*caps, kCustom, 300, 1, 3000, 5000), {2550, 3300});
  ExpectFormat(Format(*caps, kCustom, 300, 1, 1000, 2000), {1000, 2000, 75});
  // Each side falls back by itself: 9000 is over 4200 and becomes letter's 3300, while the width
  // stays 1000.
  ExpectFormat(Format(*caps, kCustom, 300, 1, 1000, 9000), {1000, 3300});
}

// No paper bit, two paper bits, and one bit that belongs to no paper.
TEST_F(ModelCaps, PaperFormatErrors) {
  long e = 0;
  Format(*caps, 0, 300, 1, 0, 0, &e);
  EXPECT_EQ(e, -801);
  Format(*caps, kLetter | kA4, 300, 1, 0, 0, &e);
  EXPECT_EQ(e, -801);
  Format(*caps, 2, 300, 1, 0, 0, &e);
  EXPECT_EQ(e, -801);
}

TEST(PaperFormat, BadMarginsInTheDatabase) {
  auto recs = Records(ModelFile());
  Bytes& main = RecordOf(recs, 2);
  // Letter's left margin (word 6) below its minimum.
  const size_t at = capfmt::kPaperTable + 12;
  // Words are stored low byte first, so these two bytes make 10.
  main[at] = 10;
  main[at + 1] = 0;
  long err = 0;
  auto caps = Open(Image(recs), &err);
  // The database still opens; the bad margin is reported only when the format is asked for.
  ASSERT_EQ(err, 0);
  long e = 0;
  Format(*caps, kLetter, 300, 1, 0, 0, &e);
  EXPECT_EQ(e, -805);
}

TEST(PaperFormat, Invariance) {
  PAPERFORMAT a{{2550, 3300, 75, 75, 30, 201, 75, 75, 30, 201, 0, 90}};
  PAPERFORMAT b{{5100, 6600, 150, 150, 60, 402, 150, 150, 60, 402, 0, 90}};
  // Horizontal resolution sits in the low 16 bits, vertical in the high 16.
  ULONG ra = 300 | 300u << 16, rb = 600 | 600u << 16;
  EXPECT_EQ(IsPFInvariant(1, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(IsPFInvariant(1, &a, &ra, &b, &rb), 1);
  EXPECT_EQ(IsPFInvariant(1, &a, &ra, nullptr, nullptr), 1);
  EXPECT_EQ(IsPFInvariant(2, &a, &ra, &b, &rb), 0);  // landscape of a format that turns by 90
  PAPERFORMAT odd = a;
  odd.words[3] = 76;  // printable width 2399: not a multiple of 8
  EXPECT_EQ(IsPFInvariant(1, &odd, &ra, nullptr, nullptr), 0);
  EXPECT_EQ(IsPFInvariant(1, &a, &ra, &odd, &ra), 0);
  // The printable height is 2550 - 75 - 75 = 2400, a multiple of 8; for a it is 3300 - 30 - 201 =
  // 3069.
  PAPERFORMAT turned{{3300, 2550, 30, 201, 75, 75, 30, 201, 75, 75, 0, 90}};
  EXPECT_EQ(IsPFInvariant(2, &turned, &ra, nullptr, nullptr), 1);
  PAPERFORMAT portraitTurn = a;
  // Word 10 is the portrait rotation, 0 in the formats above; a turned portrait is not invariant.
  portraitTurn.words[10] = 90;
  EXPECT_EQ(IsPFInvariant(1, &portraitTurn, &ra, nullptr, nullptr), 0);
}

}  // namespace
