// The engine through its exported names, driven by a small fake caller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <htengine.h>

#include "fake_caller.h"

namespace {

using httest::BitsOfLevels;
using httest::Config;
using httest::Engine;
using httest::FakeCaller;
using httest::Kcmy;
using httest::Plane;

constexpr uint32_t kBest = HT_QUALITY_BEST, kNormal = HT_QUALITY_NORMAL, kDraft = HT_QUALITY_DRAFT;

// Gives each test one world with a job and a page open. Open must be called by the test itself;
// TearDown closes page, job and world in that order, and does nothing if no world was made, since
// a valid handle is never 0.
class EngineTest : public ::testing::Test {
 protected:
  void Open(const char16_t* library = u"htengine2.DLL", const char* prefix = "HT") {
    ASSERT_TRUE(engine.Load(library, prefix));
    ASSERT_EQ(engine.InitWorld(&slot, &world, 0), 0);
    // Hands over `callbacks` as it stands now, so a test that wants its own entries sets them
    // before it calls Open.
    ASSERT_EQ(engine.SetHTCB(world, &callbacks, 0), 0);
    ASSERT_EQ(engine.StartJob(world, nullptr), 0);
    ASSERT_EQ(engine.StartPage(world, nullptr), 0);
  }
  void TearDown() override {
    if (world) {
      EXPECT_EQ(engine.EndPage(world, nullptr), 0);
      EXPECT_EQ(engine.EndJob(world, nullptr), 0);
      EXPECT_EQ(engine.DeinitWorld(&slot, 0), 0);
      EXPECT_EQ(slot, 0u);
    }
  }
  // Sets the configuration before every band, as several tests call this repeatedly on one page
  // and expect the diffusion state to survive an unchanged configuration. A refused configuration
  // returns its code and no band is run.
  int32_t Band(FakeCaller& caller, HalftoneConfig& config, int rows) {
    const int32_t rc = engine.SetConfiguration(world, &config, &caller);
    if (rc < 0) return rc;
    return engine.HalfToneBand(world, rows, &caller);
  }

  Engine engine;
  uint32_t slot = 0, world = 0;
  HalftoneCallbacks callbacks = FakeCaller::Callbacks();
};

// Level of plane p at pixel x of output row r, sample row s.
int LevelAt(const FakeCaller& caller, const std::vector<PlaneDescriptor>& planes, size_t p, size_t r, int s,
            int x) {
  // Counts the slots in front of plane p. A plane finer in y than the coarsest one has two sample
  // rows, and each sample row takes one slot per bit. With black at 600 and colours at 300, all of
  // 4 levels, black fills slots 0 to 3, cyan starts at 4 and magenta at 6.
  int first = 0;
  int minY = 65535;
  for (const PlaneDescriptor& d : planes) minY = std::min<int>(minY, d.yRes);
  for (size_t i = 0; i < p; ++i) first += (planes[i].yRes > minY ? 2 : 1) * BitsOfLevels(planes[i].levels);
  const int bits = BitsOfLevels(planes[p].levels);
  int code = 0;
  for (int k = 0; k < bits; ++k) {
    const auto& bytes = caller.sent[r][first + s * bits + k].bytes;
    // The leftmost pixel is the high bit of its byte: pixel 10 lies in byte 1, bit 5. Slot k
    // supplies bit k of the level code.
    code |= ((bytes[x >> 3] >> (7 - (x & 7))) & 1) << k;
  }
  // With three levels full ink is sent as code 3, so it is turned back into level 2 here.
  // Otherwise the coverage would come out above 1.
  return planes[p].levels == 3 && code == 3 ? 2 : code;
}

// Mean ink of each plane over every pixel sent, as a share of full ink.
std::vector<double> Coverage(const FakeCaller& caller, const std::vector<PlaneDescriptor>& planes, int width) {
  int minY = 65535;
  for (const PlaneDescriptor& d : planes) minY = std::min<int>(minY, d.yRes);
  std::vector<double> result;
  for (size_t p = 0; p < planes.size(); ++p) {
    const int vertical = planes[p].yRes > minY ? 2 : 1;
    // The source is taken to be 300 dpi wide: 128 source pixels are 256 pixels on a 600 dpi plane.
    const int pixels = width * planes[p].xRes / 300;
    // The level that stands for full ink on one pixel, for example 7 with 8 levels. Dividing by it
    // puts planes of different level counts on the same scale of 0 to 1.
    const int top = BitsOfLevels(planes[p].levels) == 1 ? 1 : planes[p].levels - 1;
    double sum = 0;
    for (size_t r = 0; r < caller.sent.size(); ++r)
      for (int s = 0; s < vertical; ++s)
        for (int x = 0; x < pixels; ++x) sum += LevelAt(caller, planes, p, r, s, x);
    result.push_back(sum / (static_cast<double>(caller.sent.size()) * vertical * pixels * top));
  }
  return result;
}

// Each ink is 255 minus its channel; the smallest of the three becomes k and is taken off the
// other two and itself. (155, 155, 155) gives 100 three times, so k is 100 and the colours are 0.
// (230, 255, 20) gives 25, 0 and 235, which has no common part, so k is 0.
struct Patch {
  uint8_t r, g, b;
  double k, c, m, y;  // expected plane tones, 0..255
};

// Black takes the grey part of a colour, the colour planes the rest.
const Patch kPatches[] = {
    {215, 125, 255, 0, 40, 130, 0},
    {255, 35, 165, 0, 0, 220, 90},
    {155, 155, 155, 100, 0, 0, 0},
    {0, 0, 0, 255, 0, 0, 0},
    {230, 255, 20, 0, 25, 0, 235},
};

TEST_F(EngineTest, ConstantPatchesCoverTheirToneAtEveryLevelCount) {
  Open();
  for (uint32_t quality : {kDraft, kNormal, kBest}) {
    for (int levels : {2, 3, 4, 8}) {
      for (const Patch& patch : kPatches) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality << " levels " << levels << " patch "
                                          << int(patch.r) << "," << int(patch.g) << "," << int(patch.b));
        // A new page drops the error left by the previous patch, so the coverage depends on this
        // patch alone.
        ASSERT_EQ(engine.StartPage(world, nullptr), 0);
        const int width = 128, rows = 128;
        FakeCaller caller(HT_INPUT_RGB8, width);
        caller.AddRgbRows(rows, patch.r, patch.g, patch.b);
        std::vector<PlaneDescriptor> planes = Kcmy(levels);
        // The caller's raster has to be laid out for the same planes as the configuration; a band
        // with a mismatch is refused with HT_E_RASTER.
        caller.Layout(planes, 300);
        HalftoneConfig config = Config(planes, HT_INPUT_RGB8, quality);
        ASSERT_EQ(Band(caller, config, rows), 0);
        const std::vector<double> got = Coverage(caller, planes, width);
        const double want[4] = {patch.k, patch.c, patch.m, patch.y};
        // The tolerance of 0.01 is about two and a half of the 255 tone steps, which leaves room
        // for the error still undelivered at the edges of the patch.
        for (int p = 0; p < 4; ++p) EXPECT_NEAR(got[p], want[p] / 255, 0.01) << "plane " << p;
      }
    }
  }
}

// Half the rows carry cyan and magenta without a grey part, the other half pure grey. One band
// thus shows the colours scaled by the limit and black left alone.
TEST_F(EngineTest, InkLimitScalesColourPlanesOnly) {
  Open();
  struct Case {
    uint32_t media, density;
    double limit;
  };
  // Media 7 at density code 4 allows half the ink; media 4 at code 2 80 %.
  for (const Case& limit : {Case{7, 4, 0.5}, Case{4, 2, 0.8}, Case{0, 4, 0.8}, Case{0, 9, 1.0}}) {
    for (uint32_t quality : {kDraft, kNormal}) {
      for (int levels : {2, 4}) {
        SCOPED_TRACE(::testing::Message() << "media " << limit.media << " quality " << quality << " levels " << levels);
        ASSERT_EQ(engine.StartPage(world, nullptr), 0);
        const int width = 128, rows = 128;
        FakeCaller caller(HT_INPUT_RGB8, width);
        caller.AddRgbRows(rows / 2, 55, 155, 255);  // cyan 200, magenta 100
        caller.AddRgbRows(rows / 2, 100, 100, 100);  // black 155
        std::vector<PlaneDescriptor> planes = Kcmy(levels);
        caller.Layout(planes, 300);
        HalftoneConfig config = Config(planes, HT_INPUT_RGB8, quality, limit.media, limit.density);
        ASSERT_EQ(Band(caller, config, rows), 0);
        const std::vector<double> got = Coverage(caller, planes, width);
        // The limited tone is rounded to a whole step first, then halved because the colour covers
        // only half the rows. Cyan at half ink is 200 * 0.5 = 100, and 100 / 255 / 2 is about
        // 0.196.
        const double cyan = std::round(200 * limit.limit) / 255 / 2, magenta = std::round(100 * limit.limit) / 255 / 2;
        // The expected black is the same for every case: the limit must not touch it.
        EXPECT_NEAR(got[0], 155.0 / 255 / 2, 0.01);
        EXPECT_NEAR(got[1], cyan, 0.01);
        EXPECT_NEAR(got[2], magenta, 0.01);
        EXPECT_NEAR(got[3], 0, 1e-9);
      }
    }
  }
}

TEST_F(EngineTest, SixPlanesShareCyanAndMagentaBetweenTheLightAndDarkDyes) {
  Open();
  // Light dye alone up to 85; above, dark = (t - 85) * 1.5 and light = 255 - dark.
  struct Case {
    // At or below 85 the light dye carries three times the tone, so 60 gives 180 and 85 gives 255.
    // An ink of 200 gives dark (200 - 85) * 1.5 = 172.5, rounded to 173, and light 255 - 173 = 82.
    uint8_t ink;
    double dark, light;
  } cases[] = {{60, 0, 180}, {85, 0, 255}, {200, 173, 82}, {255, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ink));
    ASSERT_EQ(engine.StartPage(world, nullptr), 0);
    FakeCaller caller(HT_INPUT_RGB8, 128);
    // Red and green are lowered together and blue stays full, so cyan and magenta both equal the
    // ink and yellow is 0. With no common part, black takes nothing away from them.
    caller.AddRgbRows(128, static_cast<uint8_t>(255 - c.ink), static_cast<uint8_t>(255 - c.ink), 255);
    // Colour codes 2 and 4 are the dark dyes, 3 and 5 the light ones; results 1 to 4 below follow
    // this order.
    std::vector<PlaneDescriptor> planes = {Plane(0, 2), Plane(2, 2), Plane(3, 2), Plane(4, 2), Plane(5, 2), Plane(6, 2)};
    caller.Layout(planes, 300);
    HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kNormal);
    ASSERT_EQ(Band(caller, config, 128), 0);
    const std::vector<double> got = Coverage(caller, planes, 128);
    EXPECT_NEAR(got[1], c.dark / 255, 0.01);
    EXPECT_NEAR(got[2], c.light / 255, 0.01);
    EXPECT_NEAR(got[3], c.dark / 255, 0.01);
    EXPECT_NEAR(got[4], c.light / 255, 0.01);
  }
}

TEST_F(EngineTest, PaletteAndOneBitSourcesSeparateLikeRgb) {
  Open();
  for (uint32_t quality : {kDraft, kNormal}) {
    ASSERT_EQ(engine.StartPage(world, nullptr), 0);
    FakeCaller indexed(HT_INPUT_INDEX8, 128);
    // The same colour as the first RGB patch, with tones 40, 130 and 0. It fills half the rows and
    // the black entry the other half, hence the halves in the expected values.
    indexed.SetPalette(7, 215, 125, 255);
    indexed.AddIndexRows(64, 7);
    indexed.AddIndexRows(64, 0);  // palette entry 0 is black
    std::vector<PlaneDescriptor> planes = Kcmy(2);
    indexed.Layout(planes, 300);
    HalftoneConfig config = Config(planes, HT_INPUT_INDEX8, quality);
    ASSERT_EQ(Band(indexed, config, 128), 0);
    std::vector<double> got = Coverage(indexed, planes, 128);
    EXPECT_NEAR(got[0], 0.5, 0.01);
    EXPECT_NEAR(got[1], 40.0 / 255 / 2, 0.01);
    EXPECT_NEAR(got[2], 130.0 / 255 / 2, 0.01);
    EXPECT_NEAR(got[3], 0, 1e-9);

    // One-bit planes, 0 = ink: cyan and magenta ink give blue, all three black.
    FakeCaller bits(HT_INPUT_RGB1, 128);
    // The all-ink rows must print as black alone. Cyan and magenta therefore get their half from
    // the blue rows only, and yellow stays empty.
    bits.AddRgbRows(64, 0, 0, 1);
    bits.AddRgbRows(64, 0, 0, 0);
    bits.Layout(planes, 300);
    config = Config(planes, HT_INPUT_RGB1, quality);
    ASSERT_EQ(Band(bits, config, 128), 0);
    got = Coverage(bits, planes, 128);
    // One-bit sources give tones of 0 or full ink only, so the shares have to be exact instead of
    // close.
    EXPECT_NEAR(got[0], 0.5, 1e-9);
    EXPECT_NEAR(got[1], 0.5, 1e-9);
    EXPECT_NEAR(got[2], 0.5, 1e-9);
    EXPECT_NEAR(got[3], 0, 1e-9);
  }
}

// A grey page, or a layout with black alone, prints the darkness of the
// luminance: (77 r + 150 g + 29 b + 128) / 256 of (215, 125, 255) is 167.
TEST_F(EngineTest, GreyPagesAndBlackOnlyLayoutsPrintTheLuminance) {
  Open();
  // The darkness is 255 - 167 = 88. A grey page puts it on black where the layout has black, and
  // equally on every colour plane where it has none. The last case leaves `grey` at 0 to show that
  // a black-only layout uses the luminance anyway.
  struct Case {
    std::vector<PlaneDescriptor> planes;
    uint16_t grey;
    std::vector<double> want;
  } cases[] = {
      {Kcmy(2), 1, {88, 0, 0, 0}},
      {{Plane(2, 2), Plane(4, 2), Plane(6, 2)}, 1, {88, 88, 88}},
      {{Plane(0, 4)}, 0, {88}},
  };
  for (Case& c : cases) {
    for (uint32_t quality : {kDraft, kNormal}) {
      ASSERT_EQ(engine.StartPage(world, nullptr), 0);
      FakeCaller caller(HT_INPUT_RGB8, 128);
      caller.AddRgbRows(128, 215, 125, 255);
      caller.Layout(c.planes, 300);
      HalftoneConfig config = Config(c.planes, HT_INPUT_RGB8, quality);
      config.grey = c.grey;
      ASSERT_EQ(Band(caller, config, 128), 0);
      const std::vector<double> got = Coverage(caller, c.planes, 128);
      for (size_t p = 0; p < got.size(); ++p) EXPECT_NEAR(got[p], c.want[p] / 255, 0.01) << "plane " << p;
    }
  }
}

// The caller's store for the save and restore callbacks (they carry no context).
std::vector<uint8_t> savedState;

TEST_F(EngineTest, RestoredStateRepeatsTheSameDots) {
  // The lambdas capture nothing, as they have to convert to plain function pointers; that is why
  // the saved bytes live in a variable outside the test.
  callbacks.saveData = [](void* data, uint32_t size, int32_t) -> int32_t {
    savedState.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return 0;
  };
  callbacks.restoreData = [](void* data, uint32_t size, int32_t) -> int32_t {
    // A different size would mean that the engine's state changed shape between save and restore;
    // the copy is then refused with an error.
    if (size != savedState.size()) return -5;
    std::memcpy(data, savedState.data(), size);
    return 0;
  };
  Open();
  FakeCaller caller(HT_INPUT_RGB8, 50);
  caller.AddRgbRows(10, 200, 120, 60);
  caller.AddRgbRows(10, 90, 180, 30);
  std::vector<PlaneDescriptor> planes = Kcmy(3, 600);
  caller.Layout(planes, 300);
  HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kNormal);
  ASSERT_EQ(Band(caller, config, 10), 0);
  // Saved between the two bands, when the first colour has left error behind. The second band is
  // then run twice from this point, and both runs have to give the same bytes.
  ASSERT_EQ(engine.SaveState(world, 0), 0);
  ASSERT_EQ(Band(caller, config, 10), 0);
  const auto first = std::vector<std::vector<FakeCaller::SentSlot>>(caller.sent.begin() + 10, caller.sent.end());
  ASSERT_EQ(engine.RestoreState(world, 0), 0);
  // Goes back to source row 10 so that the same ten rows are read again; clearing `sent` makes the
  // repeated rows count from 0, like those in `first`.
  caller.Rewind(10);
  caller.sent.clear();
  // This sets the configuration again after the restore. An unchanged configuration must therefore
  // not reset the restored state.
  ASSERT_EQ(Band(caller, config, 10), 0);
  ASSERT_EQ(caller.sent.size(), first.size());
  for (size_t r = 0; r < first.size(); ++r)
    for (size_t s = 0; s < first[r].size(); ++s) EXPECT_EQ(caller.sent[r][s].bytes, first[r][s].bytes);
}

// No page is started inside the loops, so white rows follow directly on rows that left error in
// the planes. That error must wait for inked pixels and may not put a dot on white.
TEST_F(EngineTest, WhiteGivesNoInkEvenAfterGrey) {
  Open();
  for (uint32_t format : {HT_INPUT_RGB8, HT_INPUT_INDEX8, HT_INPUT_RGB1}) {
    for (uint32_t quality : {kDraft, kNormal}) {
      for (int levels : {2, 3, 4, 8}) {
        SCOPED_TRACE(::testing::Message() << "format " << format << " quality " << quality << " levels " << levels);
        FakeCaller caller(format, 100);
        if (format == HT_INPUT_INDEX8) {
          caller.AddIndexRows(20, 128);
          caller.AddIndexRows(20, 255);
        } else {
          caller.AddRgbRows(20, 128, 0, 128);
          caller.AddRgbRows(20, 255, 255, 255);
        }
        std::vector<PlaneDescriptor> planes = Kcmy(levels, 600);
        caller.Layout(planes, 300);
        HalftoneConfig config = Config(planes, format, quality);
        ASSERT_EQ(Band(caller, config, 20), 0);  // grey: leaves error behind
        caller.sent.clear();
        ASSERT_EQ(Band(caller, config, 20), 0);
        ASSERT_EQ(caller.sent.size(), 20u);
        for (const auto& row : caller.sent)
          for (const auto& s : row) {
            // An empty slot reports first 0 and length 0. The bytes are checked as well, so a
            // stray dot outside the reported range would also be caught.
            EXPECT_EQ(s.length, 0);
            EXPECT_EQ(s.first, 0);
            EXPECT_EQ(std::count(s.bytes.begin(), s.bytes.end(), 0), static_cast<long>(s.bytes.size()));
          }
      }
    }
  }
}

TEST_F(EngineTest, EveryBandSendsOneRowPerSourceRowAndReadsEachOnce) {
  Open();
  struct Case {
    std::vector<PlaneDescriptor> planes;
    int sourceYRes;
    // The coarsest plane sets the number of output rows. A lone 600 dpi plane over a 300 dpi
    // source gives two output rows for each source row. With colours at 300 and a source at 600,
    // two source rows share one output row, and black takes two sample rows in it.
    double rowsPerSourceRow;
  };
  const Case cases[] = {
      {Kcmy(2), 300, 1},
      {Kcmy(4, 600), 300, 1},                                   // black at twice the resolution: two sample rows
      {{Plane(0, 2, 600, 600)}, 300, 2},                        // every plane above the source: rows doubled
      {{Plane(2, 3), Plane(4, 3), Plane(6, 3)}, 300, 1},
      {{Plane(0, 2, 300, 600), Plane(2, 2), Plane(4, 2), Plane(6, 2)}, 600, 0.5},  // colour below the source
  };
  for (const Case& c : cases) {
    // All heights are even, so the case with half a row per source row still gives whole counts:
    // 1, 4 and 32.
    for (int height : {2, 8, 64}) {
      FakeCaller caller(HT_INPUT_RGB8, 40);
      caller.AddRgbRows(height, 90, 140, 200);
      std::vector<PlaneDescriptor> planes = c.planes;
      caller.Layout(planes, 300);
      HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kNormal);
      config.yRes = static_cast<uint16_t>(c.sourceYRes);
      ASSERT_EQ(Band(caller, config, height), 0);
      EXPECT_EQ(caller.sends, static_cast<int>(height * c.rowsPerSourceRow));
      // Every raster fetched is also sent, and each source row is read exactly once even where
      // several planes or output rows use it.
      EXPECT_EQ(caller.gets, caller.sends);
      EXPECT_EQ(caller.reads, height);
      EXPECT_FALSE(caller.overRead);
    }
  }
}

TEST_F(EngineTest, ANegativeResultStopsTheBand) {
  Open();
  FakeCaller caller(HT_INPUT_RGB8, 40);
  caller.AddRgbRows(30, 90, 140, 200);
  std::vector<PlaneDescriptor> planes = Kcmy(2, 600);
  caller.Layout(planes, 300);
  HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kNormal);
  // Counted from 0, so the sixth send fails. That send is included in the count, and no further
  // raster may be fetched after it.
  caller.failSendAt = 5;
  caller.failCode = -1234;
  EXPECT_EQ(Band(caller, config, 30), -1234);
  EXPECT_EQ(caller.sends, 6);
  EXPECT_EQ(caller.gets, 6);
  EXPECT_FALSE(caller.overRead);  // the rows read ahead: see the thread tests

  // An input row that cannot be read ends the band with the caller's code.
  FakeCaller shortBand(HT_INPUT_RGB8, 40);
  shortBand.AddRgbRows(3, 0, 0, 0);
  shortBand.Layout(planes, 300);
  // The fourth row cannot be read. The three rows before it must still be sent before the band
  // returns the caller's code.
  EXPECT_EQ(Band(shortBand, config, 10), -9);
  EXPECT_EQ(shortBand.sends, 3);
}

// Halftoning a stretch as one band or as several gives the same dots.
TEST_F(EngineTest, ErrorCarriesAcrossBandsAndBlankStretches) {
  Open();
  auto gradient = [](FakeCaller& c, int rows, int from) {
    // Red climbs by 3 a row, from 40 to 181 over 48 rows, so it stays within a byte. As no two
    // rows are alike, lost or misplaced error shows up in the dots.
    for (int r = 0; r < rows; ++r) c.AddRgbRows(1, static_cast<uint8_t>(40 + (from + r) * 3), 150, 90);
  };
  for (uint32_t quality : {kDraft, kNormal}) {
    for (int levels : {2, 8}) {
      std::vector<PlaneDescriptor> planes = Kcmy(levels, 600);
      FakeCaller whole(HT_INPUT_RGB8, 72);
      gradient(whole, 48, 0);
      whole.Layout(planes, 300);
      HalftoneConfig config = Config(planes, HT_INPUT_RGB8, quality);
      ASSERT_EQ(engine.StartPage(world, nullptr), 0);
      ASSERT_EQ(Band(whole, config, 48), 0);

      FakeCaller split(HT_INPUT_RGB8, 72);
      gradient(split, 48, 0);
      split.Layout(planes, 300);
      ASSERT_EQ(engine.StartPage(world, nullptr), 0);
      // Four bands of 12 rows cover the same 48 rows as the single band, with no page start
      // between them.
      for (int b = 0; b < 4; ++b) ASSERT_EQ(Band(split, config, 12), 0);
      ASSERT_EQ(split.sent.size(), whole.sent.size());
      for (size_t r = 0; r < whole.sent.size(); ++r)
        for (size_t s = 0; s < whole.sent[r].size(); ++s)
          ASSERT_EQ(split.sent[r][s].bytes, whole.sent[r][s].bytes) << "row " << r << " slot " << s;

      if (quality == kDraft) continue;
      // A blank stretch of four rows at the finest resolution (two colour
      // rows) keeps the error and the row direction.
      FakeCaller skipped(HT_INPUT_RGB8, 72);
      gradient(skipped, 48, 0);
      skipped.Layout(planes, 300);
      ASSERT_EQ(engine.StartPage(world, nullptr), 0);
      ASSERT_EQ(Band(skipped, config, 24), 0);
      // Black passes four rows and the colours two. Both counts are even, so every plane resumes
      // in the direction it would have had without the gap.
      ASSERT_EQ(engine.SkipWhiteSpace(world, 4, &skipped), 0);
      // The skip reads and sends nothing: this band goes on at source row 24, and its output rows
      // keep the same numbers as in `whole`.
      ASSERT_EQ(Band(skipped, config, 24), 0);
      for (size_t r = 0; r < whole.sent.size(); ++r)
        for (size_t s = 0; s < whole.sent[r].size(); ++s)
          ASSERT_EQ(skipped.sent[r][s].bytes, whole.sent[r][s].bytes) << "row " << r << " slot " << s;
    }
  }
}

// A plane's dots do not depend on which other planes share its rows: cyan
// and magenta without a grey part come out the same with or without black.
TEST_F(EngineTest, PlanesDiffuseIndependentlyOfEachOther) {
  Open();
  auto run = [&](std::vector<PlaneDescriptor> planes) {
    // EXPECT is used instead of ASSERT because the lambda returns a value, and ASSERT can only be
    // used in functions returning void.
    EXPECT_EQ(engine.StartPage(world, nullptr), 0);
    FakeCaller caller(HT_INPUT_RGB8, 90);
    // Blue stays at 255, so the yellow ink and with it the common part are 0 in every row. Cyan
    // runs from 235 down to 90 and magenta from 55 up to 142, and the presence of black changes
    // neither tone.
    for (int r = 0; r < 30; ++r) caller.AddRgbRows(1, static_cast<uint8_t>(20 + 5 * r), static_cast<uint8_t>(200 - 3 * r), 255);
    caller.Layout(planes, 300);
    HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kNormal);
    EXPECT_EQ(Band(caller, config, 30), 0);
    return caller.sent;
  };
  const auto withBlack = run(Kcmy(2, 600));  // slots: K, K, C, M, Y
  const auto colourOnly = run({Plane(2, 2), Plane(4, 2), Plane(6, 2)});
  ASSERT_EQ(withBlack.size(), colourOnly.size());
  // Black's two sample rows fill slots 0 and 1, so the colours start at slot 2 there and at slot 0
  // without black.
  for (size_t r = 0; r < withBlack.size(); ++r)
    for (int s = 0; s < 3; ++s) ASSERT_EQ(withBlack[r][2 + s].bytes, colourOnly[r][s].bytes) << "row " << r;
}

// Bit row 0 is the low bit of each pixel's level code; leftmost pixel first.
TEST_F(EngineTest, MultiLevelSlotsHoldTheLowBitFirst) {
  Open();
  // An ink that falls on a level makes every pixel the same, so each bit row has one repeated
  // byte. With 4 levels, 85 * 3 / 255 = 1 is code 1, which sets bit row 0 only; 170 gives level 2
  // and sets bit row 1 only.
  struct Case {
    int levels;
    uint8_t ink;
    uint8_t bitRows[3];  // expected byte of every position in bit rows 0..2
  } cases[] = {
      {4, 85, {0xFF, 0x00}},  {4, 170, {0x00, 0xFF}}, {4, 255, {0xFF, 0xFF}},
      {3, 255, {0xFF, 0xFF}},  // level 2 of 3 levels is code 3
      {8, 73, {0x00, 0xFF, 0x00}},  // exactly level 2 for diffusion (73 * 7 / 255 = 2.004)
      {8, 255, {0xFF, 0xFF, 0xFF}}, {2, 255, {0xFF}},
  };
  for (const Case& c : cases) {
    for (uint32_t quality : {kDraft, kNormal}) {
      // 73 lies slightly off level 2, and the uniform result is expected from diffusion only; the
      // other inks in the table match a level exactly.
      if (c.ink == 73 && quality == kDraft) continue;
      SCOPED_TRACE(::testing::Message() << "levels " << c.levels << " ink " << int(c.ink));
      FakeCaller caller(HT_INPUT_RGB8, 20);
      caller.AddRgbRows(4, static_cast<uint8_t>(255 - c.ink), 255, 255);
      std::vector<PlaneDescriptor> planes = {Plane(2, c.levels)};
      caller.Layout(planes, 300);
      HalftoneConfig config = Config(planes, HT_INPUT_RGB8, quality);
      ASSERT_EQ(Band(caller, config, 4), 0);
      const int bits = BitsOfLevels(c.levels);
      for (const auto& row : caller.sent) {
        for (int k = 0; k < bits; ++k) {
          // Twenty pixels are two full bytes and four pixels in the high half of the third. The
          // unused low half must stay 0.
          const std::vector<uint8_t> want = {c.bitRows[k], c.bitRows[k], static_cast<uint8_t>(c.bitRows[k] & 0xF0)};
          EXPECT_EQ(row[k].bytes, want) << "bit row " << k;
          // Length runs up to the last byte with ink, so it is 3 for an inked bit row and 0 for an
          // empty one, whatever the size of the slot.
          EXPECT_EQ(row[k].length, c.bitRows[k] ? 3 : 0);
        }
      }
    }
  }
}

TEST_F(EngineTest, FinerPlanesRepeatSourcePixels) {
  Open();
  for (uint32_t quality : {kDraft, kNormal}) {
    FakeCaller caller(HT_INPUT_RGB8, 40);
    for (int r = 0; r < 6; ++r) {
      caller.AddRgbRows(1, 255, 255, 255);
      // Makes the first 13 pixels of each row black. At 600 dpi they become 26 pixels: three full
      // bytes and the top two bits of a fourth.
      for (int x = 0; x < 13; ++x) caller.Row(0, r)[x] = caller.Row(1, r)[x] = caller.Row(2, r)[x] = 0;
    }
    std::vector<PlaneDescriptor> planes = Kcmy(2, 600);
    caller.Layout(planes, 300);
    HalftoneConfig config = Config(planes, HT_INPUT_RGB8, quality);
    ASSERT_EQ(Band(caller, config, 6), 0);
    ASSERT_EQ(caller.sent.size(), 6u);
    for (const auto& row : caller.sent) {
      // Black: 26 of 80 pixels in both sample rows, i.e. bytes FF FF FF C0 0...
      for (int s = 0; s < 2; ++s) {
        const std::vector<uint8_t> want = {0xFF, 0xFF, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(row[s].bytes, want);
        EXPECT_EQ(row[s].first, 0);
        // Ten bytes are in the slot but ink ends in the fourth, and the trailing zero bytes are
        // not counted.
        EXPECT_EQ(row[s].length, 4);
      }
      // Black takes the whole of a pure black pixel, so cyan, magenta and yellow stay empty.
      for (int s = 2; s < 5; ++s) EXPECT_EQ(row[s].length, 0);
    }
  }
}

// Limited tones through planes at two and three times the source's x
// resolution and twice its y resolution.
TEST_F(EngineTest, FinerPlanesKeepTheirLimitedTones) {
  Open();
  for (uint32_t quality : {kDraft, kNormal}) {
    ASSERT_EQ(engine.StartPage(world, nullptr), 0);
    FakeCaller caller(HT_INPUT_RGB8, 64);
    caller.AddRgbRows(64, 55, 155, 75);  // cyan 200, magenta 100, yellow 180
    // There is no black plane, so the common part stays in the colours: inks 200, 100 and 180 are
    // halved by the limit to 100, 50 and 90. The three planes have 128, 192 and 64 pixels a row,
    // and yellow has two sample rows.
    std::vector<PlaneDescriptor> planes = {Plane(2, 2, 600, 300), Plane(4, 4, 900, 300), Plane(6, 2, 300, 600)};
    caller.Layout(planes, 300);
    HalftoneConfig config = Config(planes, HT_INPUT_RGB8, quality, 7, 4);  // half the ink
    ASSERT_EQ(Band(caller, config, 64), 0);
    const std::vector<double> got = Coverage(caller, planes, 64);
    EXPECT_NEAR(got[0], 100.0 / 255, 0.01);
    EXPECT_NEAR(got[1], 50.0 / 255, 0.01);
    EXPECT_NEAR(got[2], 90.0 / 255, 0.01);
  }
}

TEST_F(EngineTest, BadCallsGetClearCodes) {
  Open();
  FakeCaller caller(HT_INPUT_RGB8, 16);
  caller.AddRgbRows(8, 0, 0, 0);
  std::vector<PlaneDescriptor> planes = Kcmy(2);
  caller.Layout(planes, 300);
  // Has to come before any accepted configuration, as it tests a world that has never had one.
  EXPECT_EQ(engine.HalfToneBand(world, 8, &caller), HT_E_NO_CONFIG);
  EXPECT_EQ(engine.SetConfiguration(world, nullptr, &caller), HT_E_ARGUMENT);

  // Starts from a valid configuration each time and breaks one thing in it, so the code returned
  // belongs to that change. The planes are passed as well because the configuration refers to
  // them.
  auto rejected = [&](auto change) {
    std::vector<PlaneDescriptor> p = Kcmy(2);
    HalftoneConfig c = Config(p, HT_INPUT_RGB8, kNormal);
    change(c, p);
    return engine.SetConfiguration(world, &c, &caller);
  };
  EXPECT_EQ(rejected([](HalftoneConfig& c, auto&) { c.planeCount = 0; }), HT_E_CONFIG);
  EXPECT_EQ(rejected([](HalftoneConfig& c, auto&) { c.planeCount = 7; }), HT_E_CONFIG);
  EXPECT_EQ(rejected([](HalftoneConfig& c, auto&) { c.planes = nullptr; }), HT_E_CONFIG);
  EXPECT_EQ(rejected([](HalftoneConfig& c, auto&) { c.inputFormat = 1; }), HT_E_CONFIG);
  EXPECT_EQ(rejected([](HalftoneConfig&, auto& p) { p[1].colourCode = 9; }), HT_E_CONFIG);
  EXPECT_EQ(rejected([](HalftoneConfig&, auto& p) { p[2].xRes = 0; }), HT_E_CONFIG);
  // A failed configuration leaves none in force.
  EXPECT_EQ(engine.HalfToneBand(world, 8, &caller), HT_E_NO_CONFIG);

  // A raster that does not match the configuration's slots is refused, and
  // nothing is written into it.
  HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kNormal);
  // Four levels need two slots per colour where the configuration has one, so the raster has the
  // wrong slots for it.
  std::vector<PlaneDescriptor> other = Kcmy(4);
  caller.Layout(other, 300);
  EXPECT_EQ(Band(caller, config, 8), HT_E_RASTER);
  EXPECT_EQ(caller.sends, 0);

  EXPECT_EQ(engine.HalfToneBand(world, -1, &caller), HT_E_ARGUMENT);
  // Flips a bit of the generation: kind and slot still match a live world, and only the generation
  // check can refuse the handle.
  EXPECT_EQ(engine.HalfToneBand(world ^ 0x100, 8, &caller), HT_E_WORLD);
  EXPECT_EQ(engine.StartPage(0, nullptr), HT_E_WORLD);
  EXPECT_EQ(engine.SetHTCB(world, nullptr, 0), HT_E_ARGUMENT);
  EXPECT_EQ(engine.InitWorld(nullptr, nullptr, 0), HT_E_ARGUMENT);
  EXPECT_EQ(engine.FlushRasters(world, 0), 0);
  EXPECT_EQ(engine.MemoryReq(0, 0, 0), 0);
  // The fake caller keeps no state: its save callback answers -5.
  EXPECT_EQ(engine.SaveState(world, 0), -5);

  // A world without callbacks cannot halftone.
  uint32_t slot2 = 0, world2 = 0;
  ASSERT_EQ(engine.InitWorld(&slot2, &world2, 0), 0);
  EXPECT_NE(world2, world);
  // A configuration needs no callbacks; the lack of them is reported when a band has to fetch
  // rows.
  EXPECT_EQ(engine.SetConfiguration(world2, &config, &caller), 0);
  EXPECT_EQ(engine.HalfToneBand(world2, 8, &caller), HT_E_CALLBACKS);
  EXPECT_EQ(engine.DeinitWorld(&slot2, 0), 0);
  // The first call set slot2 to 0, which names no world. world2 still holds the old handle value
  // and is refused because its table slot is now empty.
  EXPECT_EQ(engine.DeinitWorld(&slot2, 0), HT_E_WORLD);
  EXPECT_EQ(engine.StartPage(world2, nullptr), HT_E_WORLD);
}

TEST(EngineNames, EachLibraryLoadsByNameWithItsOwnEntries) {
  for (const char16_t* library : {u"htengine1.DLL", u"htengine2.DLL"}) {
    Engine ht;
    EXPECT_TRUE(ht.Load(library, "HT"));
    // A null address means the name is not exported. The first two libraries must not offer the
    // toolkit names, and the third must not offer the plain ones.
    EXPECT_EQ(GetProcAddress(ht.module, "TKHTInitWorld"), nullptr);
    EXPECT_EQ(GetProcAddress(ht.module, "TKInitWorld"), nullptr);
  }
  Engine tk;
  EXPECT_TRUE(tk.Load(u"htengine3.DLL", "TKHT"));
  EXPECT_EQ(GetProcAddress(tk.module, "HTInitWorld"), nullptr);
}

// The toolkit path: callbacks registered with the toolkit context serve the
// world, and the context may outlive the world.
TEST(EngineNames, ToolkitContextCarriesCallbacks) {
  Engine tk;
  ASSERT_TRUE(tk.Load(u"htengine3.DLL", "TKHT"));
  uint32_t slot = 0, world = 0, tkSlot = 0, tkHandle = 0;
  ASSERT_EQ(tk.InitWorld(&slot, &world, 0), 0);
  // A context cannot be made for a handle with the wrong generation; tkSlot and tkHandle stay 0
  // until the next call fills them.
  EXPECT_EQ(tk.TKInitWorld(&tkSlot, &tkHandle, world ^ 0x100, 0), HT_E_WORLD);
  ASSERT_EQ(tk.TKInitWorld(&tkSlot, &tkHandle, world, 0), 0);
  HalftoneCallbacks callbacks = FakeCaller::Callbacks();
  // The world itself never gets callbacks here, so the band below can succeed only through those
  // of the context.
  ASSERT_EQ(tk.TKSetHTCB(tkHandle, &callbacks, 0), 0);
  ASSERT_EQ(tk.StartJob(world, nullptr), 0);
  ASSERT_EQ(tk.StartPage(world, nullptr), 0);
  FakeCaller caller(HT_INPUT_RGB8, 32);
  caller.AddRgbRows(4, 0, 0, 0);
  std::vector<PlaneDescriptor> planes = Kcmy(2);
  caller.Layout(planes, 300);
  HalftoneConfig config = Config(planes, HT_INPUT_RGB8, kDraft);
  ASSERT_EQ(tk.SetConfiguration(world, &config, &caller), 0);
  EXPECT_EQ(tk.HalfToneBand(world, 4, &caller), 0);
  EXPECT_EQ(caller.sends, 4);
  EXPECT_EQ(tk.EndPage(world, nullptr), 0);
  EXPECT_EQ(tk.EndJob(world, nullptr), 0);
  EXPECT_EQ(tk.DeinitWorld(&slot, 0), 0);
  // The world has already ended; ending the context must still succeed and clear its slot.
  EXPECT_EQ(tk.TKDeinitWorld(&tkSlot, 0), 0);
  EXPECT_EQ(tkSlot, 0u);
}

}  // namespace
