// The prescan of shapes and images: scan rectangles, mark kinds, raster
// operations that force colour, and the remembered 8-bit colour table.
#include <gtest/gtest.h>

#include <vector>

#include "ddi_goobjects.h"
#include "ddi_prescan.h"
#include "page_job.h"

namespace {

using ddi_test::PageJob;

// Black text on white, so the draw mode brings in no further colours unless a test changes them.
DRAWMODE Mode(int16_t rop2) {
  DRAWMODE m{};
  m.Rop2 = rop2;
  m.bkMode = 2;
  m.LTextColor = 0;
  m.LbkColor = 0xFFFFFF;
  return m;
}

GOPBRUSH Solid(uint32_t colour) {
  GOPBRUSH b{};
  b.logical.style = kBrushSolid;
  b.logical.color = colour;
  return b;
}

// A DIB header with a colour table of `entries` words.
struct Dib {
  // Ten words are the 40-byte header, and the colour table follows directly behind. The vector
  // zeroes everything, so entries not set by a test are black.
  Dib(int bits, uint32_t entries, uint32_t clrUsed = 0) : words(10 + entries) {
    info()->size = 40;
    info()->width = 8;
    info()->height = 8;
    info()->planes = 1;
    info()->bitCount = uint16_t(bits);
    // Independent of the real table size, so a header can claim more entries than there are.
    info()->clrUsed = clrUsed;
  }
  DdiBitmapInfo* info() { return reinterpret_cast<DdiBitmapInfo*>(words.data()); }
  uint32_t* table() { return words.data() + 10; }
  std::vector<uint32_t> words;
  uint8_t bits[256] = {};
};

// Passing an object as the last argument turns the call into a query that returns the marks found
// in the rectangle. No pen, brush or mode is given, so the query brings no colours of its own.
PSObject Area(PageJob& job, int16_t l, int16_t t, int16_t r, int16_t b) {
  PSObject a{};
  QZPOINT pts[2] = {{l, t}, {r, b}};
  PSOutput(job.page.get(), job.dc(), kOsRectangle, 2, pts, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           &a);
  return a;
}

// Draws at (100, 100) in a size of 8 by 8, so the tests' queries from 101 to 105 lie inside the
// image.
uint16_t Image(PageJob& job, Dib& dib, uint32_t rop, GOPBRUSH* brush = nullptr, int extra = 0) {
  DRAWMODE m = Mode(13);
  return PSStretchDIBits(job.page.get(), job.dc(), 0, 100, 100, 8, 8, 0, 0, 8, 7, dib.bits, dib.info(), nullptr,
                         rop, brush, &m, nullptr, extra, nullptr);
}

TEST(Prescan, ScanLineRectangleSpansItsRunsOnItsRow) {
  PageJob job;
  job.data()->pageBlank = 1;
  // The first point carries the row, 100, and the others are runs from x to y along it. The runs
  // 10 to 20 and 5 to 8 together span 5 to 20.
  QZPOINT pts[3] = {{0, 100}, {10, 20}, {5, 8}};
  PSObject a{};
  EXPECT_EQ(PSOutput(job.page.get(), job.dc(), 4, 3, pts, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &a),
            1);
  EXPECT_EQ(a.left, 5);
  EXPECT_EQ(a.top, 100);
  EXPECT_EQ(a.right, 20);
  EXPECT_EQ(a.bottom, 100);
  EXPECT_EQ(job.data()->pageBlank, 0u);
  // Polylines leave the page blank; no points draw nothing.
  job.data()->pageBlank = 1;
  PSOutput(job.page.get(), job.dc(), kOsPolyline, 3, pts, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &a);
  EXPECT_EQ(job.data()->pageBlank, 1u);
  EXPECT_EQ(PSOutput(job.page.get(), job.dc(), 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr),
            1);
}

TEST(Prescan, ShapesRegisterTheirColoursAndTheAreaQueryFindsThem) {
  PageJob job;
  GOPBRUSH red = Solid(0x0000FF);
  DRAWMODE m = Mode(13);
  QZPOINT pts[2] = {{100, 100}, {200, 200}};
  QZRECT clip{0, 0, 150, 150};
  PSOutput(job.page.get(), job.dc(), kOsRectangle, 2, pts, nullptr, &red, &m, &clip, nullptr, nullptr, nullptr);
  GOPPEN grey{};
  // The pen has its class set directly and no colour, so the grey mark found below comes from the
  // class.
  grey.classes.isGrey = 1;
  QZPOINT line[2] = {{1000, 1000}, {1100, 1000}};
  PSOutput(job.page.get(), job.dc(), kOsPolyline, 2, line, &grey, nullptr, &m, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(PSIIsColorOnPage(job.data()->scanInfo));
  PSObject inside = Area(job, 110, 110, 120, 120);
  EXPECT_EQ(inside.flags[kPsColour], 1);
  EXPECT_EQ(inside.flags[kPsGraphics], 1);
  EXPECT_EQ(inside.flags[kPsNonCopyRop], 0);
  // The clip cut the rectangle at 150.
  EXPECT_EQ(Area(job, 170, 170, 190, 190).flags[kPsColour], 0);
  // The line has no height, so the query reaches ten rows to either side of it.
  PSObject pen = Area(job, 1040, 990, 1060, 1010);
  EXPECT_EQ(pen.flags[kPsGrey], 1);
  EXPECT_EQ(pen.flags[kPsColour], 0);
}

// Operation 6 is marked as not copying but does not force colour, while 7 and 10 do both. The
// brush is black, so the colour cannot come from the brush.
TEST(Prescan, BinaryRasterOperationsThatDoNotCopyForceColourWhileCollecting) {
  struct Case {
    int16_t rop2;
    int nonCopy;
    int forced;
  } cases[] = {{13, 0, 0}, {1, 0, 0}, {11, 0, 0}, {6, 1, 0}, {7, 1, 1}, {10, 1, 1}};
  for (const auto& c : cases) {
    // A new job for each case, since marks and the forced colour would otherwise carry over.
    PageJob job;
    GOPBRUSH black = Solid(0);
    DRAWMODE m = Mode(c.rop2);
    QZPOINT pts[2] = {{10, 10}, {50, 50}};
    PSOutput(job.page.get(), job.dc(), kOsRectangle, 2, pts, nullptr, &black, &m, nullptr, nullptr, nullptr,
             nullptr);
    EXPECT_EQ(Area(job, 20, 20, 30, 30).flags[kPsNonCopyRop], c.nonCopy) << c.rop2;
    EXPECT_EQ(job.r.dd->forcedColour, c.forced) << c.rop2;
  }
}

TEST(Prescan, HatchedAndTwoColourPatternBrushesEnterTheDrawModeColours) {
  PageJob job;
  GOPBRUSH hatch{};
  hatch.logical.style = kBrushHatched;
  hatch.logical.color = 0x00FF00;
  DRAWMODE m = Mode(13);
  m.LTextColor = 0x000080;
  // The hatch and the text colour are both chromatic, so the grey mark checked below can only come
  // from this background.
  m.LbkColor = 0x808080;
  QZPOINT pts[2] = {{10, 10}, {50, 50}};
  PSOutput(job.page.get(), job.dc(), kOsRectangle, 2, pts, nullptr, &hatch, &m, nullptr, nullptr, nullptr, nullptr);
  // Any answer but 0 means the colour was entered.
  EXPECT_NE(GetUsedPaletteIndex(job.dc(), 0x000080), 0);
  EXPECT_NE(GetUsedPaletteIndex(job.dc(), 0x808080), 0);
  PSObject a = Area(job, 20, 20, 30, 30);
  EXPECT_EQ(a.flags[kPsColour], 1);
  EXPECT_EQ(a.flags[kPsGrey], 1);
}

// The result depends on what is already on the page, so the image's own black and white do not
// decide. Colour is forced, collection ends and the palette counts as full although few colours
// were entered.
TEST(Prescan, SourceInvertTreatsThePageAsColourAndFillsThePalette) {
  PageJob job;
  Dib dib(1, 2);
  dib.table()[1] = 0xFFFFFF;
  EXPECT_EQ(Image(job, dib, 0x00660046), 7);
  EXPECT_EQ(job.r.dd->forcedColour, 1);
  EXPECT_EQ(job.r.dd->paletteCollection, 0);
  EXPECT_EQ(job.r.dd->paletteTaken, kPaletteFull);
  EXPECT_EQ(Area(job, 101, 101, 105, 105).flags[kPsNonCopyRop], 1);
}

TEST(Prescan, MaskRasterOperationsCopyOnlyForOneBitImages) {
  for (int bits : {1, 8}) {
    PageJob job;
    // The header's colour count stays 0, which for a DIB means a full table: 2 entries for one
    // bit, 256 for eight.
    Dib dib(bits, bits == 1 ? 2 : 256);
    Image(job, dib, 0x00B8074A);
    // With eight bits the same operation is marked as not copying, yet it does not force colour.
    EXPECT_EQ(Area(job, 101, 101, 105, 105).flags[kPsNonCopyRop], bits == 1 ? 0 : 1) << bits;
    EXPECT_EQ(job.r.dd->forcedColour, 0);
  }
}

TEST(Prescan, DeepImagesGiveUpThePaletteAndCarryEveryClass) {
  PageJob job;
  Dib dib(24, 0);
  Image(job, dib, 0x00CC0020);
  EXPECT_EQ(job.r.dd->paletteCollection, 0);
  EXPECT_EQ(job.r.dd->forcedColour, 1);
  PSObject a = Area(job, 101, 101, 105, 105);
  // The sum is 3 when each of the three flags is 1. A 24-bit image has no table to class, so it
  // has to count as every kind.
  EXPECT_EQ(a.flags[kPsMono] + a.flags[kPsGrey] + a.flags[kPsColour], 3);
}

TEST(Prescan, TwoImagesWithOneEightBitTableAreClassedOnce) {
  PageJob job;
  Dib dib(8, 256, 3);
  dib.table()[0] = 0x000000;
  dib.table()[1] = 0x0000C0;  // blue 0, green 0, red 0xC0 as a table entry
  dib.table()[2] = 0x404040;
  Image(job, dib, 0x00CC0020);
  // Two slots were taken at the start. Black needs no slot, so the other two entries bring the
  // count to 4.
  EXPECT_EQ(job.r.dd->paletteTaken, 4);
  // Table entries have blue in the low byte and palette colours have red there, so 0x0000C0 is
  // looked up as 0xC00000.
  EXPECT_NE(GetUsedPaletteIndex(job.dc(), 0xC00000), 0);
  EXPECT_EQ(job.r.dd->dibClasses[0], 1);
  EXPECT_EQ(job.r.dd->dibClasses[1], 1);
  EXPECT_EQ(job.r.dd->dibClasses[2], 1);
  // The second image takes the remembered classes: nothing is entered again.
  job.r.dd->paletteTaken = 50;
  Image(job, dib, 0x00CC0020);
  EXPECT_EQ(job.r.dd->paletteTaken, 50);
  // Another table is classed afresh.
  dib.table()[2] = 0x101010;
  Image(job, dib, 0x00CC0020);
  EXPECT_EQ(job.r.dd->paletteTaken, 51);
}

TEST(Prescan, EightBitTablesReadAtMost256EntriesWhateverTheHeaderClaims) {
  PageJob job;
  // The vector holds 256 entries, so following the claimed 70000 would read far past its end.
  Dib dib(8, 256, 70000);
  Image(job, dib, 0x00CC0020);
  EXPECT_EQ(job.r.dd->dibClasses[0], 1);
}

TEST(Prescan, SolidBlackBrushWithTheExtraFlagMarksKnockOut) {
  PageJob job;
  Dib dib(1, 2);
  GOPBRUSH black = Solid(0);
  Image(job, dib, 0x00CC0020, &black, 1);
  EXPECT_EQ(Area(job, 101, 101, 105, 105).flags[kPsKnockOut], 1);
  // The marks stay in the scan record, so the case without the flag needs a job of its own. The
  // brush is the same, so the flag alone makes the difference.
  PageJob other;
  Dib plain(1, 2);
  Image(other, plain, 0x00CC0020, &black, 0);
  EXPECT_EQ(Area(other, 101, 101, 105, 105).flags[kPsKnockOut], 0);
}

}  // namespace
