// The page palette and the colour classes.
#include <gtest/gtest.h>

#include <set>

#include "ddi_prescan.h"
#include "driver_fixture.h"

namespace {

using ddi_test::DriverRecords;

// A palette answer is the slot number with the tag bits set, which tells it apart from a plain
// colour.
constexpr LONG Tag(uint32_t index) { return LONG(kPaletteTag | index); }

// A colour in slot i has its complement in slot 255 - i. Here 0x000040 takes slot 2, the first
// free one, and 0xFFFFFF - 0x000040 = 0xFFFFBF is found in 253 without using another slot, so the
// taken count goes to 3.
TEST(Palette, LowerColourAndItsComplementShareOneSlotMirrored) {
  DriverRecords r;
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0x000040), Tag(2));
  EXPECT_EQ(r.Colour(2), 0x000040u);
  EXPECT_EQ(r.Colour(253), 0xFFFFBFu);
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0xFFFFBF), Tag(253));
  EXPECT_EQ(r.dd->paletteTaken, 3);
  // Entering it again answers the same index from the recent hits.
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0x000040), Tag(2));
  EXPECT_EQ(r.dd->paletteTaken, 3);
  // Black and white are fixed; the high byte is not part of the colour.
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0x77000000), 0);
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0xFFFFFF), LONG(0xFFFFFF));
  // Without a context the answer is white and not an error code.
  EXPECT_EQ(GetPaletteIndex(nullptr, 0x123456), LONG(0xFFFFFF));
}

TEST(Palette, OrderListStaysSortedAndEveryColourIsFoundAgain) {
  DriverRecords r;
  // All seven lie in the lower half, up to its highest value 0x7FFFFF, and arrive unsorted, so
  // entries must be inserted before and between others.
  const uint32_t colours[] = {0x300000, 0x000010, 0x100000, 0x0000F0, 0x200000, 0x000001, 0x7FFFFF};
  LONG first[7];
  for (int i = 0; i < 7; ++i) first[i] = GetPaletteIndex(r.dc.get(), colours[i]);
  // Seven new colours join the one the fixture starts with.
  ASSERT_EQ(r.dd->paletteTop, 8);
  for (int k = 1; k < r.dd->paletteTop; ++k) {
    EXPECT_LT(r.Colour(r.dd->paletteOrder[k - 1]), r.Colour(r.dd->paletteOrder[k]));
  }
  // Out of order, so the binary search answers rather than the recent hits.
  for (int i : {3, 0, 6, 1, 5, 2, 4}) {
    EXPECT_EQ(GetPaletteIndex(r.dc.get(), colours[i]), first[i]) << i;
    EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), colours[i]), first[i]) << i;
    // The complement was not entered by itself. It is found through its partner, so slot 2 answers
    // 253.
    EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0xFFFFFF - colours[i]), Tag(255 - (first[i] & 0xFF))) << i;
  }
  // Two slots were taken at the start and seven added; the lookups above must add none.
  EXPECT_EQ(r.dd->paletteTaken, 9);
}

TEST(Palette, FullAfter126LowerColoursAndCollectionStops) {
  DriverRecords r;
  std::set<LONG> indices;
  for (uint32_t i = 0; i < 126; ++i) {
    // Runs from 0x000200 to 0x007F00, all different and in the lower half. They fill slots 2 to
    // 127, which makes 126.
    LONG index = GetPaletteIndex(r.dc.get(), 0x000100 * (i + 2));
    ASSERT_GT(index, 0) << i;
    indices.insert(index);
  }
  EXPECT_EQ(indices.size(), 126u);
  EXPECT_EQ(r.dd->paletteTaken, kPaletteFull);
  EXPECT_EQ(r.dd->paletteCollection, 1);
  // Filling the last slot does not stop the collection. The first colour that finds no room does,
  // and it gets -1.
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0x654321), -1);
  EXPECT_EQ(r.dd->paletteCollection, 0);
  // Known colours still answer.
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0x000200), *indices.begin());
  for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(r.Colour(i) + r.Colour(255 - i), 0xFFFFFFu) << i;
}

// Slot 1 and its mirror 254 are filled from the start. Answer 0 stands for black as well as for a
// colour not in the palette, so callers cannot tell these two apart by the index.
TEST(Palette, UsedLookupFindsBothHalvesAndAnswersZeroForStrangers) {
  DriverRecords r;
  EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0x010000), Tag(1));
  EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0xFEFFFF), Tag(254));
  EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0x123456), 0);
  EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0), 0);
  EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0xFFFFFF), LONG(0xFFFFFF));
  // Out-of-range recent words never index past the palette.
  r.dd->recentLookups[0] = 255;
  r.dd->recentLookups[1] = 9999;
  EXPECT_EQ(GetUsedPaletteIndex(r.dc.get(), 0xFEFFFF), Tag(254));
  r.dd->recentLookups[0] = 70000;
  EXPECT_EQ(GetPaletteIndex(r.dc.get(), 0x000033), Tag(2));
}

TEST(ColourClass, EqualBytesAreMonoAtTheEndsGreyBetweenElseColour) {
  struct Case {
    uint32_t colour;
    int32_t mono, grey, colour_;
  } cases[] = {
      {0x808080, 0, 1, 0}, {0xFFFFFF, 1, 0, 0}, {0x000000, 1, 0, 0},
      {0x0000FF, 0, 0, 1}, {0x010101, 0, 1, 0}, {0x808081, 0, 0, 1},
  };
  for (const auto& c : cases) {
    int32_t mono = 0, grey = 0, colour = 0;
    AnalyzeColor(c.colour, &mono, &grey, &colour);
    EXPECT_EQ(mono, c.mono) << std::hex << c.colour;
    EXPECT_EQ(grey, c.grey) << std::hex << c.colour;
    EXPECT_EQ(colour, c.colour_) << std::hex << c.colour;
  }
  // Only the flag that applies is written and the others keep their 7. Callers clear the flags
  // first, and can gather the classes of several colours in one set.
  int32_t mono = 7, grey = 7, colour = 0;
  AnalyzeColor(0x00FF00, &mono, &grey, &colour);
  EXPECT_EQ(mono, 7);
  EXPECT_EQ(grey, 7);
  EXPECT_EQ(colour, 1);
}

}  // namespace
