// Page configuration, engine configuration and the graphics-mode record.
#include <gtest/gtest.h>

#include <cstring>

#include "cap_format.h"
#include "page_data.h"
#include "printmode.h"
#include "qzbitmap.h"
#include "render_config.h"
#include "render_mode.h"

namespace {

using rendertest::ModePlane;

// Starts from a zeroed record, so fields a test does not set are 0. The drawing resolution is 600,
// and the second pair is 300 both in the mode and in colourRes.
PUBLICPAGEDATA PageWith(std::initializer_list<ModePlane> planes, uint16_t sourceCode = 1) {
  PUBLICPAGEDATA page{};
  rendertest::WriteMode(page, planes, sourceCode);
  page.colourRes[0] = 300;
  page.colourRes[1] = 300;
  return page;
}

// Sets width and depth alone; the band carries no pixels, as these tests check only values derived
// from its shape.
QZBITMAP Band(uint16_t width, uint8_t bits) {
  QZBITMAP b{};
  b.width = width;
  b.bitsPerPixel = bits;
  return b;
}

TEST(PageConfiguration, LayoutsByPensInUse) {
  PlaneLayout layout;
  HalftoneConfig config;
  const QZBITMAP colour = Band(100, 1);

  // Black has depth 2 and the five colours depth 16, which must come out as 2 and 3 levels.
  PUBLICPAGEDATA six = PageWith({{0, 600, 600, 2}, {2, 300, 300, 16}, {3, 300, 300, 16}, {4, 300, 300, 16},
                                 {5, 300, 300, 16}, {6, 300, 300, 16}});
  ConfigurePage(six, &colour, 5, &layout, &config);
  const uint32_t codes[] = {0, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(+layout.planes[i].colourCode, codes[i]) << i;
  EXPECT_EQ(+layout.planes[0].levels, 2);
  EXPECT_EQ(+layout.planes[1].levels, 3);
  EXPECT_EQ(+layout.planes[0].xRes, 600);
  EXPECT_EQ(layout.blackPlane, 0);
  EXPECT_EQ(layout.firstColourPlane, 1);
  EXPECT_EQ(+config.planes, layout.planes);
  EXPECT_EQ(+config.planeCount, 6);
  // 100 pixels at one bit are 12.5 bytes, rounded up to 13 with no padding to a wider boundary.
  EXPECT_EQ(+config.bytesPerRow, 13);
  EXPECT_EQ(+config.inputFormat, 4u);

  ConfigurePage(six, nullptr, 5, &layout, &config);  // four or six planes need the colour band
  // The layout still holds 0 and 1 from the call before, so -1 proves that both indices are reset.
  EXPECT_EQ(layout.blackPlane, -1);
  EXPECT_EQ(layout.firstColourPlane, -1);

  // No plane has dye 0, so there is no black plane and the colours start at plane 0. The entries
  // say 600 while the layout must say 300, so the resolution is not taken from the plane entries.
  PUBLICPAGEDATA three = PageWith({{2, 600, 600, 1}, {4, 600, 600, 1}, {6, 600, 600, 1}}, 64);
  ConfigurePage(three, &colour, 5, &layout, &config);
  EXPECT_EQ(+layout.planes[0].colourCode, 2u);
  EXPECT_EQ(+layout.planes[2].colourCode, 6u);
  EXPECT_EQ(+layout.planes[1].xRes, 300);  // the second resolution pair
  EXPECT_EQ(layout.blackPlane, -1);
  EXPECT_EQ(layout.firstColourPlane, 0);
  EXPECT_EQ(+config.inputFormat, 0u);

  // A lone black plane needs no colour band; its entry says 300, yet the layout has to report 600.
  PUBLICPAGEDATA black = PageWith({{0, 300, 300, 2}}, 0);
  ConfigurePage(black, nullptr, 5, &layout, &config);
  EXPECT_EQ(+layout.planes[0].colourCode, 0u);
  EXPECT_EQ(+layout.planes[0].xRes, 600);  // the drawing resolution
  EXPECT_EQ(layout.blackPlane, 0);
  EXPECT_EQ(layout.firstColourPlane, -1);
}

TEST(PageConfiguration, EngineWords) {
  PlaneLayout layout;
  HalftoneConfig config;
  PUBLICPAGEDATA page = PageWith({{0, 300, 300, 2}}, 2);
  page.colourRendering = 0x1234;
  page.grayscale = 1;
  // Levels 0 to 4 run backwards as 4 minus the level, so level 1 gives code 3. Levels above 4 fall
  // back to the middle code 2, as 5 and 40 show.
  const struct {
    uint16_t level;
    uint32_t code;
  } density[] = {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 2}, {40, 2}};
  for (auto d : density) {
    page.colourLevel = d.level;
    ConfigurePage(page, nullptr, 5, &layout, &config);
    EXPECT_EQ(+config.densityCode, d.code) << d.level;
  }
  // The rendering word must arrive unchanged as the options.
  EXPECT_EQ(+config.options, 0x1234u);
  EXPECT_EQ(+config.printerCode, 5u);
  EXPECT_EQ(+config.grey, 1);
  EXPECT_EQ(+config.inputFormat, 2u);
  // With the model option set, code 12 replaces the printer code 5 that the caller still passes.
  page.modelOption = 1;
  ConfigurePage(page, nullptr, 5, &layout, &config);
  EXPECT_EQ(+config.printerCode, 12u);
}

// With bands, the entries come from the mode's planes; without them, they come from the four
// resolution arguments and the mode's planes are not counted.
TEST(GraphicsModeRecord, WithAndWithoutBands) {
  const PUBLICPAGEDATA page = PageWith({{0, 600, 600, 2}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}});
  const PrintMode mode = PageMode(page);
  GraphicsModeRecord r;
  BuildGraphicsModeRecord(mode, true, 0, 0, 0, 0, &r);
  EXPECT_EQ(+r.planeCount, 4);
  EXPECT_EQ(+r.entries[0].xRes, 600);
  EXPECT_EQ(+r.entries[0].depthCode, 2u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(+r.entries[i].xRes, 300);
    EXPECT_EQ(+r.entries[i].depthCode, 1u);
  }
  // Entries past the plane count have to be zero, here the fifth of a four-plane mode.
  EXPECT_EQ(+r.entries[4].xRes, 0);

  // The first pair fills the black entry and the second the colour entries, so entry 3 gets a yRes
  // of 150. The depth code is 1 although black has depth 2 in the mode.
  BuildGraphicsModeRecord(mode, false, 600, 600, 300, 150, &r);
  EXPECT_EQ(+r.planeCount, 0);
  EXPECT_EQ(+r.entries[0].xRes, 600);
  EXPECT_EQ(+r.entries[0].depthCode, 1u);
  EXPECT_EQ(+r.entries[3].yRes, 150);
  EXPECT_EQ(+r.entries[3].depthCode, 1u);
  // Zero resolutions turn the depth code to 0 as well, which marks the entry as unused.
  BuildGraphicsModeRecord(mode, false, 0, 0, 0, 0, &r);
  EXPECT_EQ(+r.entries[0].depthCode, 0u);
  EXPECT_EQ(+r.entries[1].depthCode, 0u);
}

}  // namespace
