// Text: its prescan, the routing to the black plane, the colour plane and a
// white knock-out, palette colours, and the sticky error.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ddi_bandengine.h"
#include "ddi_dibcache.h"
#include "ddi_driverwords.h"
#include "ddi_objects.h"
#include "ddi_prescan.h"
#include "ddi_text.h"
#include "page_job.h"

namespace {

using ddi_test::PageJob;

// A text packet reduced to its 104-byte header, with no glyph run behind it. Offset 4 holds the
// size, 12 the opaque flag, 16 to 28 the rectangle, 96 and 100 the two colours. Colours keep red
// in the low byte, so 0x0000FF is red.
struct TextPacket {
  TextPacket(uint32_t fg, uint32_t bg, uint32_t opaque, int32_t l = 100, int32_t t = 100, int32_t r = 200,
             int32_t b = 130) {
    Put(0, 0x200000);
    Put(4, 104);
    Put(12, opaque);
    Put(16, uint32_t(l));
    Put(20, uint32_t(t));
    Put(24, uint32_t(r));
    Put(28, uint32_t(b));
    Put(96, fg);
    Put(100, bg);
  }
  void Put(int at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
  uint32_t Get(int at) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  uint8_t bytes[104] = {};
};

// Starts with a black and a colour plane and separate black switched on; tests that need another
// layout call Planes again.
struct TextJob : PageJob {
  TextJob() {
    Planes(true, 2);
    data()->separateBlack = 1;
  }
  int Draw(const TextPacket& p, OURCLIPOBJ* clip = nullptr) { return NTTextOut(dc(), p.bytes, clip); }
};

// Nothing is marked under the text, so one call on the black plane is enough. The green background
// must not arrive, because the text is transparent. The resolution packs 300 into both halves of
// the word.
TEST(Text, BlackTransparentTextOverPlainAreaGoesToTheBlackPlaneOnly) {
  TextJob job;
  EXPECT_EQ(job.Draw(TextPacket(0, 0x00FF00, 0)), 1);
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].handle, &job.blackHandle);
  // Transparent: the background takes the foreground colour.
  EXPECT_EQ(job.calls[0].background, 0u);
  EXPECT_EQ(job.calls[0].resolution, 300u | 300u << 16);
}

// Red text over knock-out marks needs two calls: white in the black plane first, to clear the
// black beneath the glyphs, then red in the colour plane. The white is set on a copy, which is why
// the packet still holds 0 as its background.
TEST(Text, ColourTextOverKnockOutMarksIsRecordedInColourAndWhiteInTheBlackPlane) {
  TextJob job;
  job.Mark(90, 90, 210, 140, kPsColour);
  job.Mark(90, 90, 210, 140, kPsKnockOut);
  TextPacket red(0x0000FF, 0, 0);
  EXPECT_EQ(job.Draw(red), 1);
  ASSERT_EQ(job.calls.size(), 2u);
  EXPECT_EQ(job.calls[0].handle, &job.blackHandle);
  EXPECT_EQ(job.calls[0].foreground, 0xFFFFFFu);
  EXPECT_EQ(job.calls[0].background, 0xFFFFFFu);
  EXPECT_EQ(job.calls[1].handle, &job.colourHandle);
  EXPECT_EQ(job.calls[1].foreground, 0x0000FFu);
  // The caller's packet is never written.
  EXPECT_EQ(red.Get(100), 0u);
}

// The marked area, 90,90 to 210,140, encloses the default text rectangle, so the marks decide the
// plane together with the colour, the opaque flag and separateBlack.
TEST(Text, RoutingByTheMarksOfTheArea) {
  struct Case {
    uint32_t fg;
    uint32_t opaque;
    int mark;
    uint32_t separate;
    std::vector<int> planes;  // 0 black, 1 colour
  } cases[] = {
      {0x0000FF, 0, kPsColour, 1, {1}},          // colour text, no knock-out marks
      {0x000000, 0, kPsColour, 0, {1}},          // no separate black plane
      {0x000000, 0, kPsColour, 1, {0}},          // black transparent text over colour: black plane
      {0x000000, 1, kPsColour, 1, {1}},          // opaque background: colour plane
      {0x0000FF, 0, kPsMono, 1, {0}},            // nothing coloured in the area
  };
  for (const auto& c : cases) {
    // A new job for each case keeps the marks and calls of one row out of the next.
    TextJob job;
    job.data()->separateBlack = c.separate;
    job.Mark(90, 90, 210, 140, c.mark);
    job.Draw(TextPacket(c.fg, 0, c.opaque));
    std::vector<int> planes;
    for (const auto& call : job.calls) planes.push_back(call.handle == &job.colourHandle ? 1 : 0);
    EXPECT_EQ(planes, c.planes) << std::hex << c.fg << " " << c.opaque << " " << c.mark;
  }
  // Black text over colour drawn with a raster operation that does not copy.
  TextJob job;
  job.Mark(90, 90, 210, 140, kPsColour);
  // The same text over colour marks alone goes to the black plane, as in the third row above; this
  // extra mark moves it to the colour plane.
  job.Mark(90, 90, 210, 140, kPsNonCopyRop);
  job.Draw(TextPacket(0, 0, 0));
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].handle, &job.colourHandle);
}

// Without a black plane even black text goes to colour. Without planes the call fails and sets the
// sticky error -16, which outlasts the return of a plane: the next call fails before it reaches
// the engine.
TEST(Text, SinglePlanePagesAndPagesWithoutPlanes) {
  TextJob colourOnly;
  colourOnly.Planes(false, 2);
  EXPECT_EQ(colourOnly.Draw(TextPacket(0, 0, 0)), 1);
  ASSERT_EQ(colourOnly.calls.size(), 1u);
  EXPECT_EQ(colourOnly.calls[0].handle, &colourOnly.colourHandle);

  TextJob none;
  none.Planes(false, 0);
  EXPECT_EQ(none.Draw(TextPacket(0, 0, 0)), 0);
  EXPECT_EQ(DdiStickyError(none.dc()), -16);
  // Once set, every later text call fails at once.
  none.Planes(true, 0);
  EXPECT_EQ(none.Draw(TextPacket(0, 0, 0)), 0);
  EXPECT_TRUE(none.calls.empty());
}

TEST(Text, PalettePlaneGetsPaletteIndicesAndTheColoursAreRestored) {
  TextJob job;
  job.Planes(false, 3);
  // Looked up before drawing, so the index the engine receives can be compared with it. The white
  // background arrives unchanged as 0xFFFFFF.
  LONG index = GetPaletteIndex(job.dc(), 0x123456);
  job.Draw(TextPacket(0x123456, 0xFFFFFF, 1));
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_EQ(job.calls[0].foreground, uint32_t(index));
  EXPECT_EQ(job.calls[0].background, 0xFFFFFFu);
}

// A missing text entry point counts as success with nothing drawn. An entry point that answers 0
// or -3 is a failure either way: the call returns 0 and the sticky error becomes -16.
TEST(Text, AnEngineWithoutTextOrAFailingOneAndTheNegativeAnswer) {
  TextJob job;
  job.r.dd->entryPoints[kRBNTTextOut] = nullptr;
  EXPECT_EQ(job.Draw(TextPacket(0, 0, 0)), 1);
  EXPECT_TRUE(job.calls.empty());

  for (int16_t answer : {0, -3}) {
    TextJob failing;
    failing.answer = answer;
    EXPECT_EQ(failing.Draw(TextPacket(0, 0, 0)), 0) << answer;
    EXPECT_EQ(DdiStickyError(failing.dc()), -16) << answer;
  }
}

// During the prescan, text marks its area and does not reach the engine. The areas queried lie
// inside the text rectangles, and PSIGetAreaInfo fills in their flags.
TEST(Text, PrescanClassesTheColoursAndMarksBlackTransparentTextForKnockOut) {
  TextJob job;
  job.r.dd->prescan = 1;
  EXPECT_EQ(job.Draw(TextPacket(0, 0x0000FF, 0)), 1);
  EXPECT_TRUE(job.calls.empty());
  PSObject area{};
  area.left = 150, area.top = 110, area.right = 160, area.bottom = 120;
  PSIGetAreaInfo(job.data()->scanInfo, &area, job.dc(), job.data());
  EXPECT_EQ(area.flags[kPsKnockOut], 1);
  EXPECT_EQ(area.flags[kPsMono], 1);
  // The transparent background is the foreground: no colour.
  EXPECT_EQ(area.flags[kPsColour], 0);
  EXPECT_EQ(area.flags[kPsGraphics], 0);

  // White text counts as grey, and both colours enter the palette.
  job.Draw(TextPacket(0xFFFFFF, 0x00A000, 1, 1000, 1000, 1100, 1030));
  PSObject white{};
  white.left = 1050, white.top = 1010, white.right = 1060, white.bottom = 1020;
  PSIGetAreaInfo(job.data()->scanInfo, &white, job.dc(), job.data());
  EXPECT_EQ(white.flags[kPsGrey], 1);
  EXPECT_EQ(white.flags[kPsColour], 1);
  EXPECT_EQ(white.flags[kPsKnockOut], 0);
  EXPECT_NE(GetUsedPaletteIndex(job.dc(), 0x00A000), 0);
}

TEST(Text, ClipBoundsAreUsedUnlessEmpty) {
  // A rectangle count followed by two rectangles of four 32-bit edges: 4 + 2 * 16 = 36 bytes.
  uint8_t block[4 + 32] = {};
  uint32_t n = 2;
  int32_t rects[8] = {120, 90, 150, 140, 140, 100, 180, 135};
  std::memcpy(block, &n, 4);
  std::memcpy(block + 4, rects, 32);
  OURCLIPOBJ clip{};
  clip.total = 2;
  clip.blocks = 1;
  clip.counts[0] = block;
  TextJob job;
  job.Draw(TextPacket(0, 0, 0), &clip);
  ASSERT_EQ(job.calls.size(), 1u);
  EXPECT_TRUE(job.calls[0].clipped);

  // Left equals right in both rectangles, so the bounds are empty and the text is drawn unclipped
  // instead of being dropped. The clip object points at the same block, so rewriting the bytes is
  // enough.
  int32_t empty[8] = {120, 90, 120, 140, 120, 90, 120, 140};
  std::memcpy(block + 4, empty, 32);
  job.Draw(TextPacket(0, 0, 0), &clip);
  ASSERT_EQ(job.calls.size(), 2u);
  EXPECT_FALSE(job.calls[1].clipped);
}

// The image stays in the cache until something else is drawn. Text must push it out first, or the
// image would later cover the text.
TEST(Text, TextRecordsTheHeldImageFirstAndIsIgnoredBeforeThePrescan) {
  TextJob job;
  LONG result = 1;
  DIBCACHE cache(job.dc(), kDibCacheSize, &result);
  job.r.dd->dibCache = &cache;
  // A 40-byte header is ten words, with room for 256 palette entries after it. The 24-bit rows
  // take 16 * 3 = 48 bytes, for 8 rows.
  std::vector<uint32_t> header(10 + 256);
  auto* info = reinterpret_cast<DdiBitmapInfo*>(header.data());
  info->size = 40;
  info->width = 16;
  info->height = 8;
  info->planes = 1;
  info->bitCount = 24;
  std::vector<uint8_t> bits(48 * 8, 9);
  DRAWMODE mode{};
  ASSERT_EQ(cache.StretchDIBits(job.dc(), 0, 0, 0, 16, 8, 0, 0, 16, 8, bits.data(), info, nullptr, 0x00CC0020,
                                nullptr, &mode, nullptr, 0),
            1);
  job.Draw(TextPacket(0, 0, 0));
  ASSERT_EQ(job.calls.size(), 2u);
  EXPECT_EQ(job.calls[0].what, "image");
  EXPECT_EQ(job.calls[1].what, "text");

  // In phase 0 the call answers yes but records nothing, so the count stays at 2.
  job.r.dd->pagePhase = 0;
  EXPECT_EQ(job.Draw(TextPacket(0, 0, 0)), 1);
  EXPECT_EQ(job.calls.size(), 2u);
  // The cache is declared after the job and destroyed before it, so the job must not keep this
  // pointer.
  job.r.dd->dibCache = nullptr;
}

}  // namespace
