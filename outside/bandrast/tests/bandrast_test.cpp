/*
 * Tests the engine from recording to rendered bytes. Most tests record shapes through a Recording
 * into a FakeDriver, close it so that the page's locator lies in the driver's spool file, and then
 * open a Playback at the offset the driver noted. Expected results come from a second rendering
 * with other bands or memory limits, or from values worked out here pixel by pixel. The driver
 * outlives both sides and counts blocks, writes and compactions, which shows how a result was
 * reached. HeldBudget sets how much of a list may stay in memory, so it has to be in place before
 * recording starts.
 */
#include "bandrast.h"

#include <gtest/gtest.h>
#include <nt/file.h>
#include <nt/module.h>

#include <algorithm>
#include <vector>

#include "fake_driver.h"

using namespace bandrast_test;

namespace {

const uintptr_t kRenderers[] = {0, 4, 10, 15};

// A scene touching every shape, brush kind and several bands.
void DrawScene(Recording& r) {
  const DRAWMODE copy = MakeDrawMode(13);
  Object red = r.Solid(0x0000FF), blue = r.Solid(0xFF0000), pen = r.Pen(0x000000), green = r.Pen(0x00FF00);
  Object hatch = r.Brush(QZLOGBRUSH{2, 0x000000, 5, 0, nullptr});
  // Rows are 4 bytes apart although 8 pixels fill only the first; the other three are padding.
  const uint8_t monoBits[8 * 4] = {0xAA, 0, 0, 0, 0x55, 0, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0,
                                   0xCC, 0, 0, 0, 0x33, 0, 0, 0, 0xFF, 0, 0, 0, 0x00, 0, 0, 0};
  _tagQZBITMAP mono{};
  mono.width = 8, mono.height = 8, mono.widthBytes = 4, mono.planes = 1, mono.bitsPerPixel = 1;
  mono.bits = const_cast<uint8_t*>(monoBits);
  Object pattern = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &mono});
  // Three planes of four rows, 4 bytes each.
  std::vector<uint8_t> colourBits(3 * 4 * 4);
  for (size_t i = 0; i < colourBits.size(); ++i) colourBits[i] = uint8_t(i * 23);
  _tagQZBITMAP colour{};
  colour.width = 4, colour.height = 4, colour.widthBytes = 4, colour.planes = 3, colour.bitsPerPixel = 8;
  colour.bits = colourBits.data();
  Object colourPattern = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &colour});

  EXPECT_EQ(r.Output(kOsRectangle, {{2, 3}, {30, 20}}, &pen, &red, copy), 1);
  EXPECT_EQ(r.Output(kOsRectangle, {{20, 10}, {50, 40}}, nullptr, &hatch, MakeDrawMode(13, 2, 0x00FFFF)), 1);
  EXPECT_EQ(r.Output(kOsWindPolygon, {{5, 25}, {40, 30}, {10, 45}, {35, 10}, {8, 38}}, &green, &blue, copy), 1);
  EXPECT_EQ(r.Output(kOsAltPolygon, {{30, 2}, {60, 30}, {35, 44}, {55, 5}, {28, 30}}, nullptr, &pattern,
                     MakeDrawMode(13, 2, 0xFFFFFF, 0x000000)),
            1);
  // Mode 7 XORs the pen with the page, so a pixel drawn twice or missed where two bands meet
  // changes the result.
  EXPECT_EQ(r.Output(kOsPolyline, {{0, 0}, {63, 47}, {50, 0}, {0, 40}}, &pen, nullptr, MakeDrawMode(7)), 1);
  // The first point gives the line, 33; the points after it give the spans, 3 to 9 and 12 to 40.
  EXPECT_EQ(r.Output(kOsScanLines, {{0, 33}, {3, 9}, {12, 40}}, nullptr, &red, copy), 1);
  EXPECT_EQ(r.Output(kOsRectangle, {{40, 30}, {62, 46}}, nullptr, &colourPattern, copy), 1);
  const QZRECT clip{10, 12, 44, 36};
  EXPECT_EQ(r.Output(kOsRectangle, {{0, 0}, {64, 48}}, nullptr, &blue, MakeDrawMode(7), &clip), 1);
  // Mode 6 inverts the destination and uses no colour, so neither pen nor brush is needed.
  EXPECT_EQ(r.Output(kOsRectangle, {{5, 40}, {25, 47}}, nullptr, nullptr, MakeDrawMode(6)), 1);
  // Released before the page is closed: the records must not depend on the realised brushes during
  // playback.
  r.Release(pattern, false);
  r.Release(colourPattern, false);
}

// Records the scene and plays it back with the given band height, first band to last or the other
// way round. The recording ends before the playback opens, so the driver's spool file and noted
// offset, along with any segments held in memory, are all that links the two.
std::vector<uint8_t> Render(uintptr_t renderer, int width, int height, int bandHeight, bool rotated,
                            bool forward = true) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(FormatOf(renderer), width, height, bandHeight, rotated);
  {
    Recording r(driver, page, renderer);
    EXPECT_EQ(r.Open(), 0);
    DrawScene(r);
    EXPECT_EQ(r.Close(), 0);
  }
  Playback p(driver, page, renderer, driver.lastOffset[2]);
  EXPECT_EQ(p.Open(), 0);
  return p.RenderPage(forward);
}

// A black plane of `count` one-pixel squares, every other pixel of every
// other line: 8000 of them take about 1.1 MB of records.
const PAGESTUFFtag kGridPage = MakePage(0, 200, 160, 24, false, 1, 1, 1);

// Square i lies at x = 2 * (i % 100) and y = 2 * (i / 100 % 80): number 250 is at 100, 4. Up to
// 8000 squares none overlaps another. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void RecordGrid(FakeDriver& driver, int count) {
  Recording r(driver, kGridPage, 0);
  Object brush = r.Solid(0);
  for (int i = 0; i < count; ++i) {
    const int16_t x = int16_t(2 * (i % 100)), y = int16_t(2 * (i / 100 % 80));
    ASSERT_EQ(r.Output(kOsRectangle, {{x, y}, {int16_t(x + 1), int16_t(y + 1)}}, nullptr, &brush, MakeDrawMode()), 1);
  }
  EXPECT_EQ(r.Close(), 0);
}

// The value of one plane of one pixel of a rendered page (0/1 or the byte).
int Pixel(const std::vector<uint8_t>& page, uint8_t format, int width, int line, int column, int plane) {
  const int planes = (format == 4 || format == 15) ? 3 : 1, bits = (format == 10 || format == 15) ? 8 : 1;
  const int rowBytes = QZBitmapWidthBytes(uint16_t(width), uint8_t(bits));
  const uint8_t* row = page.data() + (size_t(line) * planes + plane) * rowBytes;
  return bits == 8 ? row[column] : (row[column >> 3] >> (7 - (column & 7))) & 1;
}

TEST(BandEngine, BindsTheElevenEntryPointsByName) {
  const HMODULE module = LoadLibraryW(u"bandrast.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"RBOpenPage", "RBColorInfo", "RBClosePage", "RBStretchDIBits", "RBOutput", "RBNTTextOut",
                           "RLOpenPage", "RLRenderRPL", "RLClosePage", "RLCompact", "RBRealizeObject"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  FreeLibrary(module);
}

TEST(BandEngine, SizeQueriesThroughNullHandles) {
  // Null handles ask for the size of the handle storage, which the caller allocates; a positive
  // answer is the byte count.
  const int16_t record = RBOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, 500000);
  const int16_t play = RLOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0);
  EXPECT_GT(record, 0);
  EXPECT_GT(play, 0);
  const QZLOGPEN pen{0, 1, 1, 0};
  const QZLOGBRUSH brush{0, 0, 0, 0, nullptr};
  EXPECT_GT(RBRealizeObject(nullptr, nullptr, kObjPen, &pen, nullptr, 0), 0);
  EXPECT_GT(RBRealizeObject(nullptr, nullptr, kObjBrush, &brush, nullptr, 0), 0);
  // Object type 7 is neither pen nor brush and gets a negative code.
  EXPECT_LT(RBRealizeObject(nullptr, nullptr, 7, &brush, nullptr, 0), 0);
  // Images and text belong to the next stage: refused with 0, never negative.
  EXPECT_EQ(RBNTTextOut(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
}

// The reference is the page rendered as a single band. Six or eight bands of 8 lines, and bands of
// 16 played last to first, must give the same bytes, so no band may rely on one rendered before
// it.
TEST(BandEngine, BandsInAnyOrderEqualTheWholePage) {
  for (uintptr_t renderer : kRenderers)
    for (bool rotated : {false, true}) {
      const int lines = rotated ? 64 : 48;
      const std::vector<uint8_t> whole = Render(renderer, 64, 48, lines, rotated);
      EXPECT_EQ(Render(renderer, 64, 48, 8, rotated), whole) << renderer << " " << rotated;
      EXPECT_EQ(Render(renderer, 64, 48, 16, rotated, false), whole) << renderer << " " << rotated;
      // Guards against a blank page, on which the comparisons above would prove nothing.
      EXPECT_NE(std::count(whole.begin(), whole.end(), 255), ptrdiff_t(whole.size()));
    }
}

TEST(BandEngine, RotatedPageIsTheLandscapePageTurned) {
  for (uintptr_t renderer : kRenderers) {
    const uint8_t format = FormatOf(renderer);
    const std::vector<uint8_t> flat = Render(renderer, 64, 48, 16, false);
    const std::vector<uint8_t> turned = Render(renderer, 64, 48, 16, true);
    const int planes = (format == 4 || format == 15) ? 3 : 1;
    int mismatches = 0;
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 48; ++y)
        for (int p = 0; p < planes; ++p)
          mismatches += Pixel(flat, format, 64, y, x, p) != Pixel(turned, format, 48, 63 - x, y, p);
    EXPECT_EQ(mismatches, 0) << renderer;
  }
}

TEST(BandEngine, BlankBandsAnswerOne) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(15, 32, 48, 16, false);
  {
    Recording r(driver, page, 15);
    Object brush = r.Solid(0x000000);
    EXPECT_EQ(r.Output(kOsRectangle, {{4, 18}, {10, 30}}, nullptr, &brush, MakeDrawMode()), 1);
    // White on white still counts as drawn; a shape off the page is not recorded.
    EXPECT_EQ(r.Output(kOsRectangle, {{100, 0}, {120, 48}}, nullptr, &brush, MakeDrawMode()), 1);
    EXPECT_EQ(r.Close(), 0);
  }
  // Checked after the scope ends, when the Recording is gone.
  EXPECT_EQ(driver.liveBlocks, 0);  // the recording gave its memory back
  {
    Playback p(driver, page, 15, driver.lastOffset[2]);
    ASSERT_EQ(p.Open(), 0);
    std::vector<int16_t> answers;
    p.RenderPage(true, &answers);
    EXPECT_EQ(answers, (std::vector<int16_t>{1, 0, 1}));
  }
  EXPECT_EQ(driver.liveBlocks, 0);
  // A page without objects is blank in every band.
  FakeDriver empty;
  { Recording r(empty, page, 15); }
  // Nothing is drawn and Close isn't called here; leaving the scope has to finish the page,
  // because the playback below opens it.
  Playback p(empty, page, 15, empty.lastOffset[2]);
  ASSERT_EQ(p.Open(), 0);
  std::vector<int16_t> answers;
  p.RenderPage(false, &answers);
  EXPECT_EQ(answers, (std::vector<int16_t>{1, 1, 1}));
}

TEST(BandEngine, SpoolsInWritesOfAtMost64KAndPlaysTwiceAlike) {
  // With no budget for held segments the whole list must go through the spool file, which is what
  // the write counts below measure.
  const HeldBudget none(0);
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(0, 200, 120, 24, false, 1, 1, 1);
  {
    Recording r(driver, page, 0);
    Object brush = r.Solid(0);
    // Squares on even columns and even lines: 100 in a row, 60 rows.
    for (int i = 0; i < 6000; ++i) {
      const int16_t x = int16_t(2 * (i % 100)), y = int16_t(2 * (i / 100));
      ASSERT_EQ(r.Output(kOsRectangle, {{x, y}, {int16_t(x + 1), int16_t(y + 1)}}, nullptr, &brush, MakeDrawMode()),
                1);
    }
    EXPECT_EQ(r.Close(), 0);
  }
  // More than 262144 bytes in writes of at most 65535 need at least five writes, hence the bound
  // of 4 below.
  EXPECT_GT(driver.spoolBytes, 65536u * 4);
  EXPECT_LE(driver.largestWrite, 65535u);
  EXPECT_GT(driver.writes, 4);
  Playback first(driver, page, 0, driver.lastOffset[1]);
  ASSERT_EQ(first.Open(), 0);
  const std::vector<uint8_t> one = first.RenderPage();
  // The same open playback renders the page again, now backwards, so the first pass must not have
  // used up the list.
  EXPECT_EQ(first.RenderPage(false), one);  // a second copy
  Playback again(driver, page, 0, driver.lastOffset[1]);
  ASSERT_EQ(again.Open(), 0);
  EXPECT_EQ(again.RenderPage(), one);
  int inked = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      // The black square's pixels read 0 and untouched paper reads 1.
      const bool expected = x % 2 == 0 && y % 2 == 0;
      inked += expected;
      EXPECT_EQ(Pixel(one, 0, 200, y, x, 0), expected ? 0 : 1) << x << "," << y;
    }
  EXPECT_EQ(inked, 6000);
}

// Plays one list twice, first with all the memory it wants and then under a tight limit. The
// second run must compact and still give the same bytes, which it can do only by reading dropped
// segments again.
TEST(BandEngine, AllocationFailureCompactsAndStillRenders) {
  const HeldBudget none(0);
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(10, 200, 160, 16, false);
  {
    Recording r(driver, page, 10);
    Object brush = r.Solid(0x11000005);
    for (int i = 0; i < 8000; ++i) {
      // The remainders keep the 2 x 1 shapes on the page: x is at most 198 and y at most 158. XOR
      // drawing makes overlaps visible, so a record lost or played twice would alter the page.
      const int16_t x = int16_t(i % 199), y = int16_t((i * 7) % 159);
      ASSERT_EQ(r.Output(kOsRectangle, {{x, y}, {int16_t(x + 2), int16_t(y + 1)}}, nullptr, &brush,
                         MakeDrawMode(7)),
                1);
    }
    EXPECT_EQ(r.Close(), 0);
  }
  std::vector<uint8_t> free;
  {
    Playback p(driver, page, 10, driver.lastOffset[2]);
    ASSERT_EQ(p.Open(), 0);
    free = p.RenderPage();
  }
  // Shows that the unlimited run never had to compact, so the count at the end belongs to the
  // limited one.
  EXPECT_EQ(driver.compactions, 0);
  // Set only after the first playback has been destroyed, so none of its blocks remain.
  driver.playbackLimit = 200000;  // the index and about two segments
  Playback tight(driver, page, 10, driver.lastOffset[2]);
  ASSERT_EQ(tight.Open(), 0);
  EXPECT_EQ(tight.RenderPage(false), free);
  EXPECT_GT(driver.compactions, 0);
}

// Segments held in memory play back as the spooled ones: all of them, the
// first ones when the budget runs out in the middle of the page, none.
TEST(BandEngine, HeldSegmentsPlayBackAsSpooledOnes) {
  struct Case {
    uint64_t budget;
    bool someWritten;  // besides the locator
    bool allWritten;
  };
  // The row with budget 0 must stay first: it sets the write count and the page that the later
  // rows are compared with. The list takes about 1.1 MB, so 128 KB runs out partway and 8 MB holds
  // it all.
  const Case cases[] = {{0, true, true}, {128 << 10, true, false}, {8 << 20, false, false}};
  std::vector<uint8_t> spooled;
  int allWrites = 0;
  for (const Case& c : cases) {
    const HeldBudget budget(c.budget);
    FakeDriver driver;
    RecordGrid(driver, 8000);
    // Held segments must not sit in the driver's memory, which has to be back once recording ends.
    EXPECT_EQ(driver.liveBlocks, 0) << c.budget;
    if (c.allWritten) allWrites = driver.writes;
    // The locator is written even when all segments are held, so one write means that no segment
    // was spooled.
    EXPECT_EQ(driver.writes > 1, c.someWritten) << c.budget;
    if (!c.allWritten) {
      EXPECT_LT(driver.writes, allWrites) << c.budget;
    }
    // kGridPage passes 1 as MakePage's last argument and its offset is noted in lastOffset[1]; the
    // pages built without that argument use lastOffset[2].
    Playback first(driver, kGridPage, 0, driver.lastOffset[1]);
    ASSERT_EQ(first.Open(), 0) << c.budget;
    const std::vector<uint8_t> one = first.RenderPage();
    Playback copy(driver, kGridPage, 0, driver.lastOffset[1]);
    ASSERT_EQ(copy.Open(), 0) << c.budget;
    EXPECT_EQ(copy.RenderPage(false), one) << c.budget;
    if (spooled.empty()) spooled = one;
    EXPECT_EQ(one, spooled) << c.budget;
  }
}

// Compaction gives back only copies read from the spool file: held
// segments are the list itself.
TEST(BandEngine, CompactionLeavesHeldSegmentsInPlace) {
  // Part of the list fits the budget and the rest is spooled, so the playback meets both kinds of
  // segment.
  const HeldBudget budget(128 << 10);
  FakeDriver driver;
  RecordGrid(driver, 8000);
  std::vector<uint8_t> free;
  {
    Playback p(driver, kGridPage, 0, driver.lastOffset[1]);
    ASSERT_EQ(p.Open(), 0);
    free = p.RenderPage();
  }
  EXPECT_EQ(driver.compactions, 0);
  // Tight enough to force compaction. If that discarded held segments, they could not be read
  // again, and the page below would differ.
  driver.playbackLimit = 250000;  // the index and a few spooled segments
  Playback tight(driver, kGridPage, 0, driver.lastOffset[1]);
  ASSERT_EQ(tight.Open(), 0);
  EXPECT_EQ(tight.RenderPage(false), free);
  EXPECT_GT(driver.compactions, 0);
}

// Held lists go back to the process when nothing can play them any more:
// a job without output spools nowhere, and a page's list goes with its
// spool file. Either way the next page finds the budget (room for one
// page, not two).
TEST(BandEngine, HeldListsGoBackWithTheirSpoolFileOrWithoutOutput) {
  // The limit covers all lists held at one time. Were an earlier list of about 1.1 MB still
  // counted for each finished job, the third would not fit and would write more than its locator.
  const HeldBudget budget(3 << 20);
  {
    FakeDriver silent;
    silent.noOutput = true;
    RecordGrid(silent, 8000);
    EXPECT_EQ(silent.writes, 0);
  }
  std::vector<uint8_t> first;
  {
    FakeDriver driver;
    RecordGrid(driver, 8000);
    EXPECT_EQ(driver.writes, 1);  // the locator alone
    Playback p(driver, kGridPage, 0, driver.lastOffset[1]);
    ASSERT_EQ(p.Open(), 0);
    first = p.RenderPage();
  }
  FakeDriver next;
  RecordGrid(next, 8000);
  // One write again: the earlier driver's list was given back when that driver went out of scope.
  EXPECT_EQ(next.writes, 1);
  Playback p(next, kGridPage, 0, next.lastOffset[1]);
  ASSERT_EQ(p.Open(), 0);
  EXPECT_EQ(p.RenderPage(), first);
}

// A locator names its held list for the file it was played from first;
// another file's copy of it, or a list already given back, reads as lost.
TEST(BandEngine, AHeldListPlaysOnlyFromItsOwnSpoolFile) {
  const HeldBudget budget(3 << 20);
  FakeDriver driver;
  RecordGrid(driver, 8000);
  {
    // This first playback ties the held list to driver.spool; the copy made below comes too late
    // to claim it.
    Playback p(driver, kGridPage, 0, driver.lastOffset[1]);
    ASSERT_EQ(p.Open(), 0);
  }
  std::vector<uint8_t> bytes(driver.spoolBytes);
  LONG high = 0;
  // Back to the start, because recording left the file position behind the data.
  SetFilePointer(driver.spool, 0, &high, FILE_BEGIN);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(driver.spool, bytes.data(), DWORD(bytes.size()), &read, nullptr));
  HANDLE other = CreateFileW(u"C:\\other.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(other, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  // The driver now reads from the copy while the original stays open. The locator lies at the same
  // offset in both, so only the file's identity differs.
  std::swap(driver.spool, other);
  {
    Playback elsewhere(driver, kGridPage, 0, driver.lastOffset[1]);
    EXPECT_EQ(elsewhere.Open(), kBrSpoolRead);
  }
  std::swap(driver.spool, other);
  // Closing the original gives the held list back, so the next attempt meets a locator whose list
  // no longer exists.
  CloseHandle(driver.spool);  // the page's last rendering is over
  driver.spool = other;       // and a later page plays the stale copy
  Playback stale(driver, kGridPage, 0, driver.lastOffset[1]);
  EXPECT_EQ(stale.Open(), kBrSpoolRead);
}

// Expected result of a Rop2 code per 8-bit channel, from its definition.
int Rop2Channel(int rop2, int d, int p) {
  const int nd = 255 - d, np = 255 - p, diff = d > p ? d - p : p - d;
  switch (rop2) {
    case 1: return 0;
    case 2: return 255 - std::max(d, p);
    case 3: return std::min(d, np);
    case 4: return np;
    case 5: return std::min(p, nd);
    case 6: return nd;
    case 7: return diff;
    case 8: return 255 - std::min(d, p);
    case 9: return std::min(d, p);
    case 10: return 255 - diff;
    case 11: return d;
    case 12: return std::max(d, np);
    case 13: return p;
    case 14: return std::max(p, nd);
    case 15: return std::max(d, p);
    default: return 255;
  }
}

// The boolean truth table of a Rop2 code on bits (1 = white).
int Rop2Bit(int rop2, int d, int p) {
  // Each byte is a truth table read at bit p * 4 + d, so only bits 0, 1, 4 and 5 count. Code 7 is
  // 0x5A: bits 1 and 4 are set and bits 0 and 5 clear, which is XOR.
  static const uint8_t kCodes[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                     0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  return (kCodes[rop2 - 1] >> (p * 4 + d)) & 1;
}

// Draws one rectangle over a band filled beforehand, for every code, format and two colours, and
// computes each pixel from the value that was there. Playback must therefore combine with the
// band's contents instead of clearing them first.
TEST(BandEngine, EveryRop2CodeOnEveryFormat) {
  for (uintptr_t renderer : kRenderers) {
    const uint8_t format = FormatOf(renderer);
    const bool eightBit = format == 10 || format == 15;
    // For the one-plane 8-bit format the low byte is the ink value, 0x66 or 0xC8; the 1-bit
    // formats use plain black and white, which need no dithering.
    const uint32_t colours[] = {eightBit ? 0x11000066u : 0x000000u, eightBit ? 0x110000C8u : 0xFFFFFFu};
    for (uint32_t colour : (format == 15 ? std::vector<uint32_t>{0x00C83C5A, 0x0014F000}
                                         : std::vector<uint32_t>{colours[0], colours[1]}))
      for (int rop2 = 1; rop2 <= 16; ++rop2) {
        FakeDriver driver;
        const PAGESTUFFtag page = MakePage(format, 16, 8, 8, false);
        {
          Recording r(driver, page, renderer);
          Object brush = r.Solid(colour);
          ASSERT_EQ(r.Output(kOsRectangle, {{0, 0}, {16, 8}}, nullptr, &brush, MakeDrawMode(rop2)), 1);
          ASSERT_EQ(r.Close(), 0);
        }
        Playback p(driver, page, renderer, driver.lastOffset[2]);
        ASSERT_EQ(p.Open(), 0);
        Band band(format, 16, 8);
        // Destination values: every column its own.
        for (int y = 0; y < 8; ++y)
          for (int pl = 0; pl < band.header.planes; ++pl) {
            uint8_t* row = band.Row(y, pl);
            if (eightBit) {
              // In plane 0 the columns run from 0 to 255 in steps of 17. The other planes are
              // shifted by 40 and 80 and wrap: column 15 of plane 2 holds 335 - 256 = 79.
              for (int x = 0; x < 16; ++x) row[x] = uint8_t(x * 17 + pl * 40);
            } else {
              row[0] = 0xA5, row[1] = 0x3C;
            }
          }
        // The expected values need the old destination, which rendering overwrites.
        const std::vector<uint8_t> before = band.bits;
        ASSERT_EQ(p.RenderBand(1, band), 0);
        for (int y = 0; y < 8; ++y)
          for (int pl = 0; pl < band.header.planes; ++pl)
            for (int x = 0; x < 16; ++x) {
              const size_t at = (size_t(y) * band.header.planes + pl) * band.header.widthBytes;
              if (eightBit) {
                // Plane 0 takes the colour's low byte: 0x00C83C5A gives 0x5A, 0x3C and 0xC8 for
                // the three planes.
                const int pv = format == 10 ? int(colour & 0xFF) : int((colour >> (8 * pl)) & 0xFF);
                EXPECT_EQ(band.bits[at + x], Rop2Channel(rop2, before[at + x], pv))
                    << renderer << " rop2 " << rop2 << " x " << x;
              } else {
                const int d = (before[at + (x >> 3)] >> (7 - (x & 7))) & 1;
                const int pv = colour ? 1 : 0;
                EXPECT_EQ((band.bits[at + (x >> 3)] >> (7 - (x & 7))) & 1, Rop2Bit(rop2, d, pv))
                    << renderer << " rop2 " << rop2 << " x " << x;
              }
            }
      }
  }
}

TEST(BandEngine, HatchBackgroundOpaqueOrTransparent) {
  for (int bkMode : {1, 2}) {
    FakeDriver driver;
    const PAGESTUFFtag page = MakePage(15, 16, 16, 16, false, 2, 1);
    {
      Recording r(driver, page, 15);
      Object grey = r.Solid(0x808080), hatch = r.Brush(QZLOGBRUSH{2, 0x0000FF, 0, 0, nullptr});
      ASSERT_EQ(r.Output(kOsRectangle, {{0, 0}, {16, 16}}, nullptr, &grey, MakeDrawMode()), 1);
      ASSERT_EQ(r.Output(kOsRectangle, {{0, 0}, {16, 16}}, nullptr, &hatch, MakeDrawMode(13, bkMode, 0xFF0000)), 1);
      ASSERT_EQ(r.Close(), 0);
    }
    Playback p(driver, page, 15, driver.lastOffset[2]);
    ASSERT_EQ(p.Open(), 0);
    const std::vector<uint8_t> out = p.RenderPage();
    // Horizontal hatch at pattern factors 2 x 1: 8 rows by 16 columns, row 0 set.
    for (int y = 0; y < 16; ++y) {
      const bool line = y % 8 == 0;
      // The hatch lines are red. Between them opaque mode 2 paints the blue background, while
      // transparent mode 1 leaves the grey 128 drawn first.
      const int red = line ? 255 : (bkMode == 2 ? 0 : 128), blue = line ? 0 : (bkMode == 2 ? 255 : 128);
      EXPECT_EQ(Pixel(out, 15, 16, y, 5, 0), red) << y << " mode " << bkMode;
      EXPECT_EQ(Pixel(out, 15, 16, y, 5, 2), blue) << y << " mode " << bkMode;
    }
  }
}

// The 1-bit planes show a tone by their share of inked pixels: a grey fill
// must neither vanish (128 and up was once no ink at all) nor go solid, and
// its dither is the page's, whatever the bands. The black plane dithers the
// luminance.
TEST(BandEngine, OneBitColourPlanesDitherSolidTones) {
  struct Case {
    uint32_t colour;
    int inked[3];  // of the 16 x 16 pixels: red, green and blue planes
    int black;     // of the 16 x 16 pixels of the black plane
  };
  // The inked count is 256 minus the tone, so 0x40 gives 192 and luminance 104 gives 152. White is
  // the exception, with no ink at all.
  const Case cases[] = {
      {0x808080, {128, 128, 128}, 128},  // the grey swatch: half of every plane
      {0x404040, {192, 192, 192}, 192},
      {0xC0C0C0, {64, 64, 64}, 64},
      {0xFF8000, {256, 128, 0}, 152},  // red 0, green 128, blue 255; luminance 104
      {0x000000, {256, 256, 256}, 256},
      {0xFFFFFF, {0, 0, 0}, 0},
  };
  for (uintptr_t renderer : {uintptr_t(4), uintptr_t(0)}) {
    const uint8_t format = FormatOf(renderer);
    const int planes = format == 4 ? 3 : 1;
    for (const Case& c : cases) {
      std::vector<uint8_t> pages[2];
      for (int bands = 0; bands < 2; ++bands) {
        FakeDriver driver;
        const PAGESTUFFtag page = MakePage(format, 24, 20, bands ? 5 : 20, false);
        {
          Recording r(driver, page, renderer);
          Object brush = r.Solid(c.colour);
          // The shape covers 16 x 16 pixels and starts off the page's origin, leaving a margin
          // that must stay free of ink.
          ASSERT_EQ(r.Output(kOsRectangle, {{4, 2}, {20, 18}}, nullptr, &brush, MakeDrawMode()), 1);
          ASSERT_EQ(r.Close(), 0);
        }
        Playback p(driver, page, renderer, driver.lastOffset[2]);
        ASSERT_EQ(p.Open(), 0);
        pages[bands] = p.RenderPage();
      }
      EXPECT_EQ(pages[0], pages[1]) << std::hex << c.colour;
      for (int pl = 0; pl < planes; ++pl) {
        int inked = 0, outside = 0;
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 24; ++x) {
            const bool ink = Pixel(pages[0], format, 24, y, x, pl) == 0;
            if (x >= 4 && x < 20 && y >= 2 && y < 18) inked += ink;
            else outside += ink;
          }
        const int want = format == 4 ? c.inked[pl] : c.black;
        EXPECT_EQ(inked, want) << std::hex << c.colour << " renderer " << renderer << " plane " << pl;
        EXPECT_EQ(outside, 0) << std::hex << c.colour;
      }
    }
  }
}

TEST(BandEngine, PatternsAreCopiedAtRealisationAndLargeOnesReleased) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(0, 64, 64, 64, false, 1, 1, 1);
  Recording r(driver, page, 0);
  // Zero bits select the text colour, black here; the buffer is overwritten later to show whose
  // copy gets drawn.
  std::vector<uint8_t> bits(64 * 8, 0x00);  // 64 x 64 1-bit: 512 bytes, inline
  std::vector<uint8_t> big(3 * 32 * 32, 0);  // 32 x 32 3-plane: 3072 bytes, in driver memory
  _tagQZBITMAP small{}, large{};
  small.width = 64, small.height = 64, small.widthBytes = 8, small.planes = 1, small.bitsPerPixel = 1;
  small.bits = bits.data();
  large.width = 32, large.height = 32, large.widthBytes = 32, large.planes = 3, large.bitsPerPixel = 8;
  large.bits = big.data();
  const int before = driver.liveBlocks;
  Object a = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &small});
  Object b = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &large});
  ASSERT_FALSE(a.bytes.empty());
  ASSERT_FALSE(b.bytes.empty());
  // Only the large pattern takes a block of driver memory; the small one lives inside the realised
  // object.
  EXPECT_EQ(driver.liveBlocks, before + 1);
  // If the recording still read the caller's bits, they would now select the white background and
  // the pixel check at the end would fail.
  std::fill(bits.begin(), bits.end(), 0xFF);  // the driver frees or reuses its pattern
  ASSERT_EQ(r.Output(kOsRectangle, {{0, 0}, {64, 64}}, nullptr, &a, MakeDrawMode(13, 2, 0xFFFFFF, 0)), 1);
  // Counted afresh after Output, since recording the shape may itself take blocks.
  const int recorded = driver.liveBlocks;
  r.Release(a, false);
  r.Release(b, false);
  // Two releases but one block fewer: the inline pattern has none to give back.
  EXPECT_EQ(driver.liveBlocks, recorded - 1);
  ASSERT_EQ(r.Close(), 0);
  Playback p(driver, page, 0, driver.lastOffset[1]);
  ASSERT_EQ(p.Open(), 0);
  const std::vector<uint8_t> out = p.RenderPage();
  EXPECT_EQ(Pixel(out, 0, 64, 10, 10, 0), 0);  // clear bits of the copy: text colour, black
  // A pattern of another format is refused.
  _tagQZBITMAP four = small;
  four.bitsPerPixel = 4;
  const QZLOGBRUSH refused{3, 0, 0, 0, &four};
  EXPECT_LT(RBRealizeObject(r.Handle(), &driver, kObjBrush, &refused, nullptr, 0), 0);
}

TEST(BandEngine, FailuresAnswerZeroOrAClearCode) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(15, 32, 32, 16, false);
  {
    Recording r(driver, page, 15);
    Object brush = r.Solid(0);
    // Makes the recording's next allocation fail; -1 below turns that off again.
    driver.failRecordingAfter = 0;
    EXPECT_EQ(r.Output(kOsRectangle, {{0, 0}, {8, 8}}, nullptr, &brush, MakeDrawMode()), 0);
    driver.failRecordingAfter = -1;
    // Mode 17 lies outside the codes 1 to 16, and 33 on the next line isn't a known shape. Both
    // are refused with 0, and the page still takes the valid rectangle afterwards.
    EXPECT_EQ(r.Output(kOsRectangle, {{0, 0}, {8, 8}}, nullptr, &brush, MakeDrawMode(17)), 0);
    EXPECT_EQ(r.Output(33, {{0, 0}, {8, 8}}, nullptr, &brush, MakeDrawMode()), 0);
    EXPECT_EQ(r.Output(kOsRectangle, {{0, 0}, {8, 8}}, nullptr, &brush, MakeDrawMode()), 1);
    EXPECT_EQ(r.Close(), 0);
  }
  // No locator starts at offset 3.
  Playback wrong(driver, page, 15, 3);
  EXPECT_EQ(wrong.Open(), kBrCorruptList);
  // The locator is genuine, but the page is 40 lines high instead of the recorded 32.
  Playback other(driver, MakePage(15, 32, 40, 16, false), 15, driver.lastOffset[2]);
  EXPECT_EQ(other.Open(), kBrCorruptList);
  Playback p(driver, page, 15, driver.lastOffset[2]);
  ASSERT_EQ(p.Open(), 0);
  // A 1-bit band doesn't match this page of three 8-bit planes.
  Band mono(0, 32, 16);
  EXPECT_EQ(p.RenderBand(1, mono), kBrBadBand);
  Band band(15, 32, 16);
  // The page has two bands of 16 lines, so number 3 is out of range.
  EXPECT_EQ(RLRenderRPL(p.Handle(), 3, &band.header, 0, 15), kBrBadArgument);
  // The refused calls must leave the handle usable.
  EXPECT_EQ(p.RenderBand(1, band), 0);
}

}  // namespace
