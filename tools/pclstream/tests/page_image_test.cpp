#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "page_image.h"

namespace {

using Pixel = std::array<uint8_t, 3>;

std::vector<Pixel> Line(const pclpages::PageImage& page, uint32_t y) {
  std::vector<uint8_t> rgb(page.width() * 3);
  page.Line(y, rgb.data());
  std::vector<Pixel> pixels(page.width());
  for (size_t x = 0; x < pixels.size(); ++x) pixels[x] = {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
  return pixels;
}

void Add(pclpages::PageImage& page, const pclstream::RasterSetup& setup, uint32_t y,
         const std::vector<std::vector<uint8_t>>& planes) {
  std::vector<std::span<const uint8_t>> spans(planes.begin(), planes.end());
  pclstream::DecodedRow row;
  row.y = y;
  row.planes = spans;
  row.setup = &setup;
  page.AddRow(row);
}

TEST(PageImage, InksLevelsAndStretchedLines) {
  pclstream::RasterSetup kcmy;  // format 2: black first; cyan at four levels (two planes)
  kcmy.format = 2;
  kcmy.components = {{300, 300, 2}, {300, 300, 4}, {300, 300, 2}, {300, 300, 2}};
  pclpages::PageImage page;
  Add(page, kcmy, 0, {{0x80}, {0x60}, {0x20}, {0x10}, {0x11}});
  pclstream::RasterSetup blackOnly;
  Add(page, blackOnly, 2, {{0xF0}});
  Add(page, blackOnly, 3, {{0x80, 0x00}});  // twice as wide: the page is 16 pixels

  ASSERT_EQ(page.width(), 16u);
  ASSERT_EQ(page.height(), 4u);
  const Pixel white{255, 255, 255}, black{0, 0, 0};
  const std::vector<Pixel> row0 = Line(page, 0);
  // Eight pixels a line stretched to 16: line pixel x is page pixels 2x, 2x + 1.
  EXPECT_EQ(row0[0], black);
  EXPECT_EQ(row0[1], black);
  EXPECT_EQ(row0[2], (Pixel{170, 255, 255}));  // cyan level 1 of 3: low plane only
  EXPECT_EQ(row0[4], (Pixel{0, 255, 255}));    // cyan level 3: both planes
  EXPECT_EQ(row0[6], (Pixel{255, 0, 0}));      // magenta and yellow
  EXPECT_EQ(row0[14], (Pixel{255, 255, 0}));   // yellow
  EXPECT_EQ(row0[10], white);
  EXPECT_EQ(Line(page, 1), std::vector<Pixel>(16, white));  // never sent
  EXPECT_EQ(Line(page, 2)[7], black);
  EXPECT_EQ(Line(page, 2)[8], white);
  EXPECT_EQ(Line(page, 3)[0], black);
  EXPECT_EQ(Line(page, 3)[1], white);
}

TEST(PageImage, BlackAtTwiceTheColourYResolutionBringsTwoSampleRows) {
  // Black 600 x 600 beside cyan, magenta and yellow at 300 x 300, four levels:
  // planes K row 1, K row 2, C lo, C hi, M lo, M hi, Y lo, Y hi.
  pclstream::RasterSetup setup;
  setup.format = 2;
  setup.components = {{600, 600, 2}, {300, 300, 4}, {300, 300, 4}, {300, 300, 4}};
  const std::vector<pclpages::Component> components = pclpages::Components(setup, 8);
  ASSERT_EQ(components.size(), 4u);
  EXPECT_EQ(components[0].PlaneCount(), 2u);
  EXPECT_EQ(components[1].PlaneCount(), 2u);
  // Black only in its second sample row, full cyan in the left half.
  const std::vector<std::vector<uint8_t>> planes = {{0x00, 0x00}, {0x00, 0x01}, {0xF0}, {0xF0},
                                                    {0x00}, {0x00}, {0x00}, {0x00}};
  pclpages::PageImage page;
  Add(page, setup, 0, planes);
  ASSERT_EQ(page.width(), 16u);
  const std::vector<Pixel> line = Line(page, 0);
  EXPECT_EQ(line[0], (Pixel{0, 255, 255}));      // cyan level 3 of 3
  EXPECT_EQ(line[8], (Pixel{255, 255, 255}));    // no cyan, no black
  EXPECT_EQ(line[15], (Pixel{0, 0, 0}));         // black from the second sample row
}

}  // namespace
