#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "jobs.h"
#include "sheet_image.h"

namespace {

using Pixel = std::array<uint8_t, 3>;

std::vector<Pixel> Line(const pclpages::SheetImage& page, uint32_t y) {
  std::vector<uint8_t> rgb(page.width() * 3);
  page.Line(y, rgb.data());
  std::vector<Pixel> pixels(page.width());
  for (size_t x = 0; x < pixels.size(); ++x) pixels[x] = {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
  return pixels;
}

void Add(pclpages::SheetImage& page, const pclstream::RasterSetup& setup, uint32_t y,
         const std::vector<std::vector<uint8_t>>& planes) {
  std::vector<std::span<const uint8_t>> spans(planes.begin(), planes.end());
  pclstream::DecodedRow row;
  row.y = y;
  row.planes = spans;
  row.setup = &setup;
  page.AddRow(row);
}

const Pixel kWhite{255, 255, 255}, kBlack{0, 0, 0}, kCyan{0, 255, 255};

TEST(SheetImage, InksAndLevelsAtTheRastersOwnResolution) {
  pclstream::RasterSetup kcmy;  // format 2: black first; cyan at four levels (two planes)
  kcmy.format = 2;
  kcmy.components = {{300, 300, 2}, {300, 300, 4}, {300, 300, 2}, {300, 300, 2}};
  pclpages::SheetImage page;
  Add(page, kcmy, 0, {{0x80}, {0x60}, {0x20}, {0x10}, {0x11}});
  pclstream::RasterSetup blackOnly;
  Add(page, blackOnly, 2, {{0xF0}});
  Add(page, blackOnly, 3, {{0x80, 0x00}});  // twice as wide: the raster is 16 pixels
  page.Layout();

  ASSERT_EQ(page.width(), 16u);
  ASSERT_EQ(page.height(), 4u);
  EXPECT_EQ(page.xDpi(), 300u);
  const std::vector<Pixel> row0 = Line(page, 0);
  EXPECT_EQ(row0[0], kBlack);
  EXPECT_EQ(row0[1], (Pixel{170, 255, 255}));  // cyan level 1 of 3: low plane only
  EXPECT_EQ(row0[2], kCyan);                   // cyan level 3: both planes
  EXPECT_EQ(row0[3], (Pixel{255, 0, 0}));      // magenta and yellow
  EXPECT_EQ(row0[7], (Pixel{255, 255, 0}));    // yellow
  EXPECT_EQ(row0[8], kWhite);                  // narrower lines are not stretched
  EXPECT_EQ(Line(page, 1), std::vector<Pixel>(16, kWhite));  // never sent
  EXPECT_EQ(Line(page, 2)[3], kBlack);
  EXPECT_EQ(Line(page, 2)[4], kWhite);
  EXPECT_EQ(Line(page, 3)[0], kBlack);
  EXPECT_EQ(Line(page, 3)[1], kWhite);
}

// Black 600 x 600 beside cyan, magenta and yellow at 300 x 300, four levels:
// planes K row 1, K row 2, C lo, C hi, M lo, M hi, Y lo, Y hi. Black only
// in the last pixel of its second sample row, full cyan in the left half.
pclstream::RasterSetup BestQuality() {
  pclstream::RasterSetup setup;
  setup.format = 2;
  setup.components = {{600, 600, 2}, {300, 300, 4}, {300, 300, 4}, {300, 300, 4}};
  return setup;
}
const std::vector<std::vector<uint8_t>> kBestPlanes = {{0x00, 0x00}, {0x00, 0x01}, {0xF0}, {0xF0},
                                                       {0x00},       {0x00},       {0x00}, {0x00}};

TEST(SheetImage, EachComponentIsDrawnAtItsOwnResolutionOnTheFinestGrid) {
  const pclstream::RasterSetup setup = BestQuality();
  pclpages::SheetImage page;
  Add(page, setup, 0, kBestPlanes);
  page.Layout();
  ASSERT_EQ(page.width(), 16u);  // 16 black pixels at 600 dpi, 8 colour ones at 300
  ASSERT_EQ(page.height(), 2u);  // one transfer at 300 dpi is two lines at 600
  const std::vector<Pixel> first = Line(page, 0), second = Line(page, 1);
  for (size_t x = 0; x < 8; ++x) EXPECT_EQ(first[x], kCyan) << x;  // colour pixels 0 to 3, two grid pixels each
  EXPECT_EQ(first[8], kWhite);
  EXPECT_EQ(first[15], kWhite);  // the black pixel is in the second sample row only
  EXPECT_EQ(second[15], kBlack);
  EXPECT_EQ(second[0], kCyan);
}

TEST(SheetImage, ACoarserGridShowsTheMeanInk) {
  const pclstream::RasterSetup setup = BestQuality();
  pclpages::SheetImage page;
  Add(page, setup, 0, kBestPlanes);
  page.Layout(300);
  ASSERT_EQ(page.width(), 8u);
  ASSERT_EQ(page.height(), 1u);
  const std::vector<Pixel> line = Line(page, 0);
  EXPECT_EQ(line[0], kCyan);
  // One black pixel of the four at 600 dpi this pixel covers: a quarter.
  EXPECT_EQ(line[7], (Pixel{191, 191, 191}));
}

TEST(SheetImage, TheRasterLiesOnTheWholeSheetAtItsMargins) {
  pclstream::RasterSetup setup;
  setup.components = {{300, 300, 2}};
  setup.format = 2;
  pclpages::SheetImage page;
  page.SetSheet(pclpages::SheetOfPageSize(2));  // letter
  Add(page, setup, 0, {{0x80}});
  page.Layout();
  // 8.5 x 11 in at 300 dpi; the printable area's corner 1/4 in from the
  // left and 1/10 in from the top.
  ASSERT_EQ(page.width(), 2550u);
  ASSERT_EQ(page.height(), 3300u);
  EXPECT_EQ(Line(page, 30)[75], kBlack);
  EXPECT_EQ(Line(page, 30)[74], kWhite);
  EXPECT_EQ(Line(page, 29)[75], kWhite);
  // A sheet stays for the pages after, until the stream names another.
  page.Clear();
  Add(page, setup, 5, {{0x80}});
  page.Layout();
  EXPECT_EQ(page.width(), 2550u);
  EXPECT_EQ(pclpages::SheetOfPageSize(101), std::nullopt);  // custom: no fixed size
}

std::string Twice(const std::string& job) { return job + job; }

TEST(Jobs, APortFileSplitsAtTheExitThatOpensEachJob) {
  const std::string exit = "\x1b%-12345X";  // 9 bytes
  struct Case {
    std::string stream;
    std::vector<pclpages::JobSpan> jobs;
  } cases[] = {
      {"", {}},
      {"\x1b" "E" "abc", {{0, 5}}},
      // Each job opened and closed by an exit of its own.
      {exit + "@PJL\r\n" + exit + exit + "@PJL\r\n" + exit, {{0, 24}, {24, 24}}},
      // A reset before each opening, padding between the jobs: the second
      // job from its opening exit.
      {"\x1b" "E" + exit + "@PJL a" + std::string(3, '\0') + "\x1b" "E" + exit + "@PJL b", {{0, 22}, {22, 15}}},
      // As the encapsulator writes them: padding, a reset, the exit, a reset,
      // the commands; a reset and the exit at the end.
      {Twice(std::string(3, '\0') + "\x1b" "E" + exit + "\x1b" "E" "@PJL x" "\x1b" "E" + exit), {{0, 38}, {38, 28}}},
      // An exit that job-language commands do not follow opens no job.
      {exit + "\x1b" "E" + exit + "@PJL", {{0, 24}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(c.stream.begin(), c.stream.end());
    const std::vector<pclpages::JobSpan> jobs = pclpages::SplitJobs(bytes);
    ASSERT_EQ(jobs.size(), c.jobs.size()) << c.stream.size();
    for (size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].offset, c.jobs[i].offset) << c.stream.size() << " job " << i;
      EXPECT_EQ(jobs[i].length, c.jobs[i].length) << c.stream.size() << " job " << i;
    }
  }
}

}  // namespace
