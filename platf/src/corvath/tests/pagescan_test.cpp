// Page scan information: cell grid, marks and the black-only areas.
#include <gtest/gtest.h>

#include "pagescan.h"

namespace {

// Each test starts with handle 0, and TearDown destroys whatever handle is left. A test that
// destroys its page itself has to set the handle to 0 or create a new page.
struct PageScan : testing::Test {
  // A page whose printable area is w x h pixels at the device resolution.
  void MakePage(uint16_t w, uint16_t h, uint16_t orientation = 1) {
    // The margins are added to the sizes so that taking them off leaves w x h: a width of 800 is
    // stored as 880 with margins 50 and 30.
    page = PUBLICPAGEDATA{};
    page.gdiFormat[0] = uint16_t(w + 50 + 30);
    page.gdiFormat[1] = uint16_t(h + 40 + 20);
    page.gdiFormat[6] = 50;
    page.gdiFormat[7] = 30;
    page.gdiFormat[8] = 40;
    page.gdiFormat[9] = 20;
    page.orientation = orientation;
  }
  LONG Create() { return PSICreate(dc, &page, &handle); }
  void TearDown() override {
    if (handle) PSIDestroy(dc, handle);
  }
  // flag is an index into the six flags, and raster sets flag 5 as well. The library grows the
  // object it is given, here a local copy.
  void Mark(int16_t l, int16_t t, int16_t r, int16_t b, int flag, bool raster = false) {
    PSObject o{l, t, r, b, {}};
    o.flags[flag] = 1;
    if (raster) o.flags[5] = 1;
    ASSERT_EQ(PSIRegisterObject(handle, &o, dc, &page), 0);
  }
  std::pair<int, int> Area(USHORT start) {
    // Both start at 1, a value no test expects, so a call that leaves them unset shows up.
    USHORT first = 1, last = 1;
    EXPECT_EQ(PSIGetNextKArea(handle, &page, start, &first, &last), 0);
    return {first, last};
  }

  char dummy = 0;
  // Only a non-null address; there is no device context behind it.
  DeviceContext* dc = reinterpret_cast<DeviceContext*>(&dummy);
  PUBLICPAGEDATA page{};
  ULONG handle = 0;
};

// The answer when no black-only area is found.
constexpr std::pair<int, int> kNone{0xFFFF, 0xFFFF};

TEST_F(PageScan, CellSizeFallsBackTo16Pixels) {
  MakePage(4800, 6300);  // 76 x 788 = 59,888 bytes at 8 pixels: over the limit
  ASSERT_EQ(Create(), 0);
  auto psi = PageScanInfo::FromHandle(handle);
  ASSERT_TRUE(psi);
  EXPECT_EQ(psi->CellShift(), 4);
  // One byte covers 8 cells of 16 pixels: (4800 + 128) / 128 = 38. The rows are (6300 + 16) / 16 =
  // 394, and 38 x 394 = 14972.
  EXPECT_EQ(psi->MapRowBytes(), 38);
  EXPECT_EQ(psi->MapRows(), 394);
  EXPECT_EQ(psi->MapSize(), 14972);
  ULONG size = 0;
  // Without a buffer the call only reports the size: six maps and 10 bytes more, 89,842 in all.
  EXPECT_EQ(PSISpoolPSInfo(handle, nullptr, 1, &size), 0);
  EXPECT_EQ(size, 10u + 6 * 14972);
  EXPECT_EQ(PSIUnspoolPSInfo(handle, 1, &page, 0, &size), 0);
  EXPECT_EQ(size, 10u + 6 * 14972);
  EXPECT_EQ(PSISpoolPSInfo(handle, nullptr, 0, &size), PSI_NULL_ARGUMENT);

  // Destroyed before the next Create overwrites the handle, which TearDown could not reach
  // afterwards.
  PSIDestroy(dc, handle);
  MakePage(800, 1000);
  ASSERT_EQ(Create(), 0);
  psi = PageScanInfo::FromHandle(handle);
  EXPECT_EQ(psi->CellShift(), 3);
  EXPECT_EQ(psi->MapRowBytes(), 13);  // (800 + 64) / 64
  EXPECT_EQ(psi->MapRows(), 126);     // (1000 + 8) / 8
}

TEST_F(PageScan, WithoutMapsAnswersNoMarks) {
  MakePage(8000, 16000);  // too large even with 16-pixel cells
  // Create reports the lack of maps but still hands out a handle. Later calls accept it and answer
  // as for a blank page, and it still has to be destroyed.
  EXPECT_EQ(Create(), PSI_NO_MAPS);
  ASSERT_NE(handle, 0u);
  Mark(10, 10, 100, 100, 1);
  // The flags go in as 1, so zeros afterwards must have been written by the call.
  PSObject q{0, 0, 8000, 16000, {1, 1, 1, 1, 1, 1}};
  EXPECT_EQ(PSIGetAreaInfo(handle, &q, dc, &page), 0);
  for (int f : q.flags) EXPECT_EQ(f, 0);
  EXPECT_EQ(Area(0), kNone);
  EXPECT_EQ(PSIIsColorOnPage(handle), 0);
  EXPECT_EQ(PSIIsMonochromePage(handle), 1);
}

TEST_F(PageScan, RegisterGrowsClampsAndRoutesFlags) {
  MakePage(800, 1000);
  ASSERT_EQ(Create(), 0);
  // The caller's object is changed in place: 5 + 4 = 9 on the right, while -3 - 4 falls below 0
  // and becomes 0.
  PSObject o{-3, 10, 5, 12, {1, 0, 0, 0, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(handle, &o, dc, &page), 0);
  EXPECT_EQ(o.left, 0);  // grown by 4, then clamped to the page
  EXPECT_EQ(o.right, 9);
  EXPECT_EQ(o.top, 6);
  EXPECT_EQ(o.bottom, 16);
  PSObject edge{790, 990, 900, 1200, {1, 0, 0, 0, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(handle, &edge, dc, &page), 0);
  EXPECT_EQ(edge.right, 800);
  EXPECT_EQ(edge.bottom, 1000);

  // Asks for all six flags and returns what the call left in them.
  auto query = [&](int16_t l, int16_t t, int16_t r, int16_t b) {
    PSObject q{l, t, r, b, {1, 1, 1, 1, 1, 1}};
    EXPECT_EQ(PSIGetAreaInfo(handle, &q, dc, &page), 0);
    return std::vector<int>(q.flags, q.flags + 6);
  };
  EXPECT_EQ(query(-20, 0, 0, 0), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(query(100, 100, 120, 120), (std::vector<int>(6, 0)));
  EXPECT_EQ(query(799, 999, 799, 999), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(PSIIsMonochromePage(handle), 1);

  Mark(300, 300, 310, 310, 0, true);  // black with a raster operation: the colour map
  // Flag 0 is clear and flag 1 set: the raster operation moved the black mark to the other map.
  EXPECT_EQ(query(300, 300, 300, 300), (std::vector<int>{0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(PSIIsColorOnPage(handle), 0);  // the colour flag itself was not set
  Mark(500, 500, 510, 510, 2);
  // Flag 2 ends monochrome without counting as colour; only flag 1 does that.
  EXPECT_EQ(PSIIsMonochromePage(handle), 0);
  EXPECT_EQ(PSIIsColorOnPage(handle), 0);
  Mark(600, 600, 610, 610, 1);
  EXPECT_EQ(PSIIsColorOnPage(handle), 1);
}

// Traced for text over picture with 8-pixel cells: the text grows to 96..204 and starts in cell
// row 12, so the area begins at 96. The picture grows to start at 496, cell row 62, so the area
// ends at row 61, which is 488. In the touching case 204 and 201 share cell row 25, which leaves
// no blank row between them.
TEST_F(PageScan, BlackAreaWalk) {
  struct Marks {
    int16_t top, bottom;
    int flag;
  };
  struct Case {
    const char* what;
    std::vector<Marks> marks;
    // The walk has to start above the black. 290 falls in cell row 36, just above black that
    // begins in row 37; 300 is already in row 37 and finds nothing.
    USHORT start;
    std::pair<int, int> want;
  } cases[] = {
      // Black text above a colour picture: the area ends at the last blank
      // cell row above the picture (marks grow by 4 pixels).
      {"text over picture", {{100, 200, 0}, {500, 700, 1}}, 0, {96, 488}},
      {"after the area", {{100, 200, 0}, {500, 700, 1}}, 488, kNone},
      {"black only", {{300, 400, 0}}, 0, {296, 1000}},
      {"black touching colour", {{100, 200, 0}, {205, 300, 1}}, 0, kNone},
      {"grey stops it too", {{100, 200, 0}, {400, 450, 2}}, 0, {96, 384}},
      {"start lowered to its cell row", {{300, 400, 0}}, 290, {296, 1000}},
      {"start inside black", {{300, 400, 0}}, 300, kNone},
      {"black below colour", {{100, 200, 1}, {400, 500, 0}}, 0, {392, 1000}},
      {"start past the page", {{300, 400, 0}}, 1001, kNone},
      {"blank page", {}, 0, kNone},
  };
  for (const Case& c : cases) {
    MakePage(800, 1000);
    ASSERT_EQ(Create(), 0);
    for (const Marks& m : c.marks) Mark(10, m.top, 700, m.bottom, m.flag);
    EXPECT_EQ(Area(c.start), c.want) << c.what;
    PSIDestroy(dc, handle);
    // Keeps TearDown from destroying the last page a second time.
    handle = 0;
  }
}

// Orientation 2 walks cell columns, not rows: the mark grows to start at x = 96, and the area runs
// to the page width.
TEST_F(PageScan, LandscapeWalksAlongX) {
  MakePage(800, 1000, 2);
  ASSERT_EQ(Create(), 0);
  Mark(100, 0, 200, 1000, 0);
  EXPECT_EQ(Area(0), (std::pair<int, int>{96, 800}));
}

TEST_F(PageScan, NullAndStaleArguments) {
  MakePage(800, 1000);
  EXPECT_EQ(PSICreate(nullptr, &page, &handle), PSI_NULL_ARGUMENT);
  EXPECT_EQ(PSICreate(dc, nullptr, &handle), PSI_NULL_ARGUMENT);
  EXPECT_EQ(PSICreate(dc, &page, nullptr), PSI_NULL_ARGUMENT);
  ASSERT_EQ(Create(), 0);
  USHORT first, last;
  EXPECT_EQ(PSIGetNextKArea(handle, &page, 0, nullptr, &last), PSI_NULL_ARGUMENT);
  EXPECT_EQ(PSIGetNextKArea(handle, nullptr, 0, &first, &last), PSI_NULL_ARGUMENT);
  EXPECT_EQ(PSIRegisterObject(handle, nullptr, dc, &page), PSI_NULL_ARGUMENT);
  // The refused call leaves the page alive, as the successful destroy below shows.
  EXPECT_EQ(PSIDestroy(nullptr, handle), PSI_NULL_ARGUMENT);
  // Kept to show that a destroyed handle is refused and no longer found.
  const ULONG old = handle;
  EXPECT_EQ(PSIDestroy(dc, handle), 0);
  handle = 0;
  PSObject o{0, 0, 1, 1, {1}};
  EXPECT_EQ(PSIRegisterObject(old, &o, dc, &page), PSI_NULL_ARGUMENT);
  EXPECT_EQ(PSIDestroy(dc, old), PSI_NULL_ARGUMENT);
  EXPECT_FALSE(PageScanInfo::FromHandle(old));
}

}  // namespace
