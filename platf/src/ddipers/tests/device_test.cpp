// The device entry points, realised objects and plane routing, against a
// band engine that records its calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <csmemblk.h>
#include <pagescan.h>
#include <qzbitmap.h>

#include "ddi_device.h"
#include "ddi_driverwords.h"
#include "ddi_goobjects.h"
#include "ddi_page.h"
#include "ddi_prescan.h"
#include "ddi_routing.h"
#include "device_fixture.h"
#include "ddi_jobstart.h"
#include "ddi_lines.h"
#include "ddi_objects.h"
#include "recording.h"

namespace {

using ddi_test::DevicePage;
using ddi_test::Engine;

// Colours have red in the low byte and blue in the third, so 0x0000FF is red and 0x010000 is the
// darkest blue.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// Fills the logical and the physical colour fields alike, so a test that finds them changed in the
// recorded call knows the driver did it. The defaults are opaque, black text on white.
DRAWMODE Mode(int16_t rop2, int16_t bk = 2, uint32_t text = 0, uint32_t background = kWhite) {
  DRAWMODE m{};
  m.Rop2 = rop2;
  m.bkMode = bk;
  m.TextColor = m.LTextColor = text;
  m.bkColor = m.LbkColor = background;
  return m;
}

// Holds a realised pen for one scope. Declare it after the DevicePage: locals die in reverse
// order, and the destructor still needs the device context.
struct Pen {
  Pen(DeviceContext* dc, uint32_t colour, uint32_t style = 0, int32_t width = 0) : dc(dc) {
    // One width serves both the x and y fields of the logical pen.
    LOGPEN16 logical{style, width, width, colour};
    EXPECT_EQ(RealizeObject(dc, kObjPen, &logical, &pen, 0), kRealizedObjectSize);
  }
  // A negative object kind hands the pen back. That may put it in the cache rather than release it
  // in the engine.
  ~Pen() { RealizeObject(dc, -kObjPen, &pen, &pen, 0); }
  DeviceContext* dc;
  GOPPEN pen{};
};

// Like Pen, but a brush can be refused. The answer is kept in made so that tests can check it and
// the destructor skips a brush that was not realised.
struct Brush {
  Brush(DeviceContext* dc, uint16_t style, uint32_t colour, uint16_t hatch = 0, uint32_t background = 0,
        const void* pattern = nullptr)
      : dc(dc) {
    LOGBRUSH16 logical{style, colour, hatch, background, pattern};
    made = RealizeObject(dc, kObjBrush, &logical, &brush, 0);
  }
  ~Brush() {
    if (made) RealizeObject(dc, -kObjBrush, &brush, &brush, 0);
  }
  DeviceContext* dc;
  GOPBRUSH brush{};
  uint32_t made = 0;
};

const QZPOINT kRect[2] = {{10, 10}, {50, 40}};
const QZPOINT kLine[2] = {{10, 10}, {50, 40}};

// A bitmap with its header and pixels in separate blocks, as StretchDIBitsWin16 takes them.
struct Dib {
  Dib(int32_t width, int32_t height, uint16_t bits, uint32_t colours = 0) {
    // Rows are rounded up to 4 bytes: 8 pixels of 24 bits are 192 bits or 24 bytes, and 4 pixels
    // of 1 bit still take 4 bytes.
    uint32_t stride = (uint32_t(width) * bits + 31) / 32 * 4;
    pixels.assign(size_t(stride) * height, 0x55);
    // Room for the colour table follows the colours argument, not clrUsed. A test may raise
    // clrUsed later, but the memory behind it does not grow.
    block.assign(sizeof(DdiBitmapInfo) + 4 * (colours ? colours : 1), 0);
    info()->size = 40;
    info()->width = width;
    info()->height = height;
    info()->planes = 1;
    info()->bitCount = bits;
    // Exactly the bytes the rows need, so taking one off makes the bits too short for the full
    // height.
    info()->imageSize = uint32_t(pixels.size());
    info()->clrUsed = colours;
  }
  DdiBitmapInfo* info() { return reinterpret_cast<DdiBitmapInfo*>(block.data()); }
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> block;
};

// --- Output: what is drawn after simplification -----------------------------

struct OutputCase {
  const char* name;
  int style;
  int16_t rop2;
  // nullPen and hollowBrush pass a real object that draws nothing, while false for both flags of a
  // kind passes a null pointer. The two ways of having no object are thus tested apart.
  bool pen, nullPen, brush, hollowBrush;
  int outputs;    // engine Output calls
  bool penSent;   // the first call carries a pen
  bool brushSent;  // the first call carries a brush
};

class OutputSimplifies : public ::testing::TestWithParam<OutputCase> {};

// Draws one shape and checks how many engine calls are left of it and which objects the first one
// carries.
TEST_P(OutputSimplifies, ByRop2AndObjects) {
  const OutputCase& c = GetParam();
  DevicePage p(0);  // black plane only: one engine call per drawing
  Pen pen(p.dc, 0, c.nullPen ? kPenNull : 0);
  Brush brush(p.dc, c.hollowBrush ? kBrushHollow : kBrushSolid, 0);
  DRAWMODE mode = Mode(c.rop2);
  Engine().calls.clear();
  const QZPOINT* pts = c.style == kOsRectangle ? kRect : kLine;
  int r = Output(p.dc, c.style, 2, pts, c.pen || c.nullPen ? &pen.pen : nullptr,
                 c.brush || c.hollowBrush ? &brush.brush : nullptr, &mode, nullptr, nullptr);
  // The answer is 1 also in the cases where nothing is sent: a drawing that simplifies away counts
  // as done.
  EXPECT_EQ(r, 1);
  auto out = Engine().Of("Output");
  ASSERT_EQ(int(out.size()), c.outputs);
  if (c.outputs) {
    EXPECT_EQ(out[0].hasPen, c.penSent);
    EXPECT_EQ(out[0].hasBrush, c.brushSent);
  }
  EXPECT_EQ(DdiStickyError(p.dc), 0);
}

// The rules behind the table: rops 16 and 1 paint white or black whatever the objects are, so both
// are dropped, and rop 11 changes nothing. Scan lines, style 4, use only the brush and polylines
// only the pen. Under rop 13 a shape with neither pen nor brush left is not sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputSimplifies,
    ::testing::Values(OutputCase{"null_pen_polyline", kOsPolyline, 13, false, true, false, false, 0, false, false},
                      OutputCase{"null_pen_rect_filled", kOsRectangle, 13, false, true, true, false, 1, false, true},
                      OutputCase{"white_rop_draws_without_objects", kOsRectangle, 16, true, false, true, false, 1,
                                 false, false},
                      OutputCase{"black_rop_draws_without_objects", kOsRectangle, 1, true, false, true, false, 1,
                                 false, false},
                      OutputCase{"noop_rop_draws_nothing", kOsRectangle, 11, true, false, true, false, 0, false,
                                 false},
                      OutputCase{"hollow_scanlines_nothing", 4, 13, true, false, false, true, 0, false, false},
                      OutputCase{"hollow_rect_outline_only", kOsRectangle, 13, true, false, false, true, 1, true,
                                 false},
                      OutputCase{"scanlines_drop_pen", 4, 13, true, false, true, false, 1, false, true},
                      OutputCase{"polyline_drops_brush", kOsPolyline, 13, true, false, true, false, 1, true, false},
                      OutputCase{"nothing_left_copy_pen", kOsRectangle, 13, false, false, false, false, 0, false,
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Output, PhaseZeroIgnoresAndStickyErrorFails) {
  DevicePage p(0);
  Brush brush(p.dc, kBrushSolid, 0);
  DRAWMODE mode = Mode(13);
  Engine().calls.clear();
  // Phase 0 answers success without recording, so the caller goes on as if the shape had been
  // drawn.
  p.dd->pagePhase = 0;
  EXPECT_EQ(Output(p.dc, kOsRectangle, 2, kRect, nullptr, &brush.brush, &mode, nullptr, nullptr), 1);
  // The prescan pass records nothing either: the scan has the call.
  p.dd->pagePhase = 1;
  p.dd->prescan = 1;
  EXPECT_EQ(Output(p.dc, kOsRectangle, 2, kRect, nullptr, &brush.brush, &mode, nullptr, nullptr), 1);
  // Source and destination heights differ, 8 and 6, to show which of them the prescan pass
  // answers.
  Dib dib(8, 8, 24);
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, 8, 6, 0, 0, 8, 8, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020,
                               nullptr, &mode, nullptr, 0),
            8);  // the source height
  p.dd->prescan = 0;
  p.dd->pagePhase = 2;
  // This step comes last because the error stays set: from here on Output answers 0 and would hide
  // the results of the other phases.
  DdiSetStickyError(p.dc, -10);
  EXPECT_EQ(Output(p.dc, kOsRectangle, 2, kRect, nullptr, &brush.brush, &mode, nullptr, nullptr), 0);
  // Covers the whole test, as the recorder was last cleared before the first drawing.
  EXPECT_TRUE(Engine().Of("Output").empty());
  EXPECT_TRUE(Engine().Of("StretchDIBits").empty());
}

TEST(Output, AFailedRecordingSetsTheStickyError) {
  DevicePage p(0);
  Brush brush(p.dc, kBrushSolid, 0);
  DRAWMODE mode = Mode(13);
  // Set after the page is made, since its constructor resets the recorder. The engine's -3 does
  // not reach the caller: Output answers 0 and the job's sticky error becomes -16.
  Engine().outputAnswer = -3;
  EXPECT_EQ(Output(p.dc, kOsRectangle, 2, kRect, nullptr, &brush.brush, &mode, nullptr, nullptr), 0);
  EXPECT_EQ(DdiStickyError(p.dc), -16);
}

// The fill has to come first and the outline second, or the white fill would cover the inner part
// of the outline.
TEST(Output, PenWithWhiteBrushIsDrawnInTwoCalls) {
  DevicePage p(0);
  Pen pen(p.dc, 0);
  Brush brush(p.dc, kBrushSolid, kWhite);
  DRAWMODE mode = Mode(13);
  Engine().calls.clear();
  EXPECT_EQ(Output(p.dc, kOsRectangle, 2, kRect, &pen.pen, &brush.brush, &mode, nullptr, nullptr), 1);
  auto out = Engine().Of("Output");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].hasBrush && !out[0].hasPen);
  EXPECT_TRUE(out[1].hasPen && !out[1].hasBrush);
}

TEST(Output, OpaqueBlackAndWhiteHatchGetsAWhiteUnderlay) {
  DevicePage p(0);
  Pen pen(p.dc, 0);
  // A black hatch, index 2, on a white background. With an opaque background mode the gaps between
  // the hatch lines must be painted too.
  Brush hatch(p.dc, kBrushHatched, 0, 2, kWhite);
  DRAWMODE mode = Mode(13, 2, 0, kWhite);
  Engine().calls.clear();
  EXPECT_EQ(Output(p.dc, kOsRectangle, 2, kRect, &pen.pen, &hatch.brush, &mode, nullptr, nullptr), 1);
  auto out = Engine().Of("Output");
  // Order matters: solid white, then the hatch without its pen, then the outline on top. Another
  // order would let a later fill hide an earlier call.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].brushStyle, kBrushSolid);
  EXPECT_EQ(out[0].brushColour, kWhite);
  EXPECT_EQ(out[1].brushStyle, kBrushHatched);
  EXPECT_FALSE(out[1].hasPen);
  EXPECT_TRUE(out[2].hasPen && !out[2].hasBrush);
  // Transparent, the hatch is drawn once with its pen.
  mode.bkMode = 1;
  // Without clearing, the three calls from the opaque drawing would be counted too.
  Engine().calls.clear();
  Output(p.dc, kOsRectangle, 2, kRect, &pen.pen, &hatch.brush, &mode, nullptr, nullptr);
  EXPECT_EQ(Engine().Of("Output").size(), 1u);
}

// --- StretchDIBitsWin16 -----------------------------------------------------

TEST(StretchDIBitsWin16, RowsPastTheEndAreTrimmedWithTheDestination) {
  DevicePage p(0);
  // A hundred rows, so that a source starting at row 95 and asking for 10 runs over the end by 5.
  Dib dib(16, 100, 24);
  // Background mode 1 goes in so that the 2 expected at the end shows a change made for this call.
  DRAWMODE mode = Mode(13, 1);
  uint16_t r = StretchDIBitsWin16(p.dc, 0, 0, 0, 16, 20, 0, 95, 16, 10, dib.pixels.data(), dib.info(), nullptr,
                                  0x00CC0020, nullptr, &mode, nullptr, 0);
  EXPECT_EQ(r, 1);
  auto img = Engine().Of("StretchDIBits");
  ASSERT_EQ(img.size(), 1u);
  // Five of the ten source rows remain, so the destination keeps the same share: 20 * 5 / 10 = 10.
  EXPECT_EQ(img[0].dest[3], 10);    // destination height halved
  EXPECT_EQ(img[0].source[3], 5);   // five rows remain
  EXPECT_EQ(img[0].source[1], 0);   // bottom-up: the DIB's first rows
  EXPECT_EQ(img[0].mode.bkMode, 2);  // opaque for the call
}

TEST(StretchDIBitsWin16, NegativeOriginIsClippedAndShortBitsRefused) {
  DevicePage p(0);
  // Sixteen rows of 16 bytes make 256 bytes of pixels, which the short-bits check below relies on.
  Dib dib(16, 16, 8, 2);
  DRAWMODE mode = Mode(13);
  // Four columns before the DIB's left edge: the source and the destination
  // lose the same share.
  StretchDIBitsWin16(p.dc, 0, 100, 0, 16, 16, -4, -8, 8, 16, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020,
                     nullptr, &mode, nullptr, 0);
  auto img = Engine().Of("StretchDIBits");
  ASSERT_EQ(img.size(), 1u);
  // Of 8 source columns starting at -4, half lie outside. Half of the 16 destination columns go
  // with them: the left edge moves from 100 to 108 and 8 columns remain.
  EXPECT_EQ(img[0].dest[0], 108);
  EXPECT_EQ(img[0].dest[2], 8);
  EXPECT_EQ(img[0].source[0], 0);
  EXPECT_EQ(img[0].source[2], 4);
  // The rows work alike: starting at -8 with 16 rows loses 8, so the top moves from 0 to 8 and
  // both heights become 8.
  EXPECT_EQ(img[0].dest[1], 8);
  EXPECT_EQ(img[0].dest[3], 8);
  EXPECT_EQ(img[0].source[3], 8);
  // Nothing of the source left, or fewer bits than the rows: refused.
  Engine().calls.clear();
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, 16, 16, -16, 0, 16, 16, dib.pixels.data(), dib.info(), nullptr,
                               0x00CC0020, nullptr, &mode, nullptr, 0),
            0);
  // Now 255 bytes are announced where the 16 rows need 256.
  dib.info()->imageSize -= 1;
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, 16, 16, 0, 0, 16, 16, dib.pixels.data(), dib.info(), nullptr,
                               0x00CC0020, nullptr, &mode, nullptr, 0),
            0);
  EXPECT_TRUE(Engine().Of("StretchDIBits").empty());
  // A refused image is the caller's mistake in the arguments and leaves the job usable, unlike an
  // image lost in the engine, which sets the sticky error.
  EXPECT_EQ(DdiStickyError(p.dc), 0);
}

TEST(StretchDIBitsWin16, BrushIsDroppedWhenTheRopIgnoresThePattern) {
  DevicePage p(0);
  Dib dib(8, 8, 24);
  Brush brush(p.dc, kBrushSolid, kRed);
  DRAWMODE mode = Mode(13);
  // The first rop is a plain source copy and reads no brush. The second is a pattern copy and
  // needs it.
  for (uint32_t rop : {0x00CC0020u, 0x00F00021u}) {
    Engine().calls.clear();
    StretchDIBitsWin16(p.dc, 0, 0, 0, 8, 8, 0, 0, 8, 8, dib.pixels.data(), dib.info(), nullptr, rop, &brush.brush,
                       &mode, nullptr, 0);
    auto img = Engine().Of("StretchDIBits");
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(img[0].hasBrush, rop == 0x00F00021u) << std::hex << rop;
  }
}

TEST(StretchDIBitsWin16, PhaseZeroAnswersTheHeightAndALostImageIsSticky) {
  DevicePage p(0);
  Dib dib(8, 8, 24);
  DRAWMODE mode = Mode(13);
  p.dd->pagePhase = 0;
  // Phase 0 answers the destination height, 6, while the prescan pass answers the source height,
  // 8, for the same arguments.
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, 8, 6, 0, 0, 8, 8, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020,
                               nullptr, &mode, nullptr, 0),
            6);
  // The list is wholly empty, so no object was realised either.
  EXPECT_TRUE(Engine().calls.empty());
  p.dd->pagePhase = 2;
  // A negative destination width is answered with 0xFFFF, which differs from the 0 of a refused
  // source rectangle or a failed engine call.
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, -8, 6, 0, 0, 8, 8, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020,
                               nullptr, &mode, nullptr, 0),
            0xFFFF);
  Engine().imageAnswer = -3;
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, 8, 6, 0, 0, 8, 8, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020,
                               nullptr, &mode, nullptr, 0),
            0);
  EXPECT_EQ(DdiStickyError(p.dc), -16);
}

// --- Realised objects and the cache ----------------------------------------

TEST(GoCache, ADeletedPenIsReusedWithItsRealisation) {
  DevicePage p(0);
  // The same logical pen is realised twice below; the cache finds it again by these values.
  LOGPEN16 red{0, 1, 1, kRed};
  GOPPEN pen{};
  RealizeObject(p.dc, kObjPen, &red, &pen, 0);
  // RealizeObject only fills in the logical side. The engine realises the pen here, on first use
  // for a plane and mode.
  void* made = CreateRBPen(p.page->blackRB, p.dc, 0, kModeNormal, &pen);
  ASSERT_NE(made, nullptr);
  // Handing the pen back puts it into the cache together with its engine object, so no Release is
  // recorded.
  RealizeObject(p.dc, -kObjPen, &pen, &pen, 0);
  GOPPEN again{};
  RealizeObject(p.dc, kObjPen, &red, &again, 0);
  // The same pointer and a single Realize prove that the second pen took over the first one's
  // engine object.
  EXPECT_EQ(CreateRBPen(p.page->blackRB, p.dc, 0, kModeNormal, &again), made);
  EXPECT_EQ(Engine().Of("Realize").size(), 1u);
  EXPECT_TRUE(Engine().Of("Release").empty());
  // Hands the pen back while the page is alive, so its engine object is not left with a local
  // variable.
  RealizeObject(p.dc, -kObjPen, &again, &again, 0);
}

TEST(GoCache, TheEleventhPenEvictsTheFirstAndPatternsAreNotKept) {
  DevicePage p(0);
  // Eleven pens that differ only in colour, 1 to 11, against a cache that holds ten. Colour 1 is
  // the oldest and has to go.
  for (uint32_t i = 0; i < 11; ++i) {
    LOGPEN16 logical{0, 0, 0, i + 1};
    GOPPEN pen{};
    RealizeObject(p.dc, kObjPen, &logical, &pen, 0);
    // Realised on purpose: evicting a pen without an engine object would leave no Release to
    // count.
    CreateRBPen(nullptr, p.dc, 0, kModeNormal, &pen);
    RealizeObject(p.dc, -kObjPen, &pen, &pen, 0);
  }
  auto* cache = static_cast<GOCACHE*>(p.dd->goCache);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->PenCount(), 10);
  EXPECT_EQ(Engine().Of("Release").size(), 1u);
  LOGPEN16 first{0, 0, 0, 1};
  GOPPEN out{};
  // Answers 0 for the evicted pen and 1 for the next oldest, so the eviction took the first one in
  // and no other.
  EXPECT_EQ(cache->UnCachePen(&out, &first), 0);
  LOGPEN16 second{0, 0, 0, 2};
  EXPECT_EQ(cache->UnCachePen(&out, &second), 1);
  // A successful UnCachePen moves the pen out of the cache, so the test owns it now and must hand
  // it back.
  RealizeObject(p.dc, -kObjPen, &out, &out, 0);
  GOPBRUSH pattern{};
  // The style alone is enough for CacheBrush to turn the brush away with 0; there is no bitmap
  // behind it.
  pattern.logical.style = kBrushPattern;
  EXPECT_EQ(cache->CacheBrush(&pattern), 0);
}

TEST(GoObjects, LogicalObjectsAreNormalised) {
  DevicePage p(0);
  struct {
    uint32_t style;
    int32_t width;
    // An inside-frame pen one unit wide becomes the ordinary solid style 0, at width 3 it stays as
    // it is, and a negative width turns the pen into a null pen.
    uint32_t realisedStyle;
  } pens[] = {{kPenInsideFrame, 1, 0}, {kPenInsideFrame, 3, kPenInsideFrame}, {0, -1, kPenNull}};
  for (auto& c : pens) {
    Pen pen(p.dc, 0, c.style, c.width);
    EXPECT_EQ(pen.pen.logical.style, c.realisedStyle);
  }
  // GDI's own hatches are numbered 0 to 5, so 6 has no pattern to draw.
  Brush hatch6(p.dc, kBrushHatched, kRed, 6, 0);
  // Hatch lines in the colour of their background cannot be seen, so the brush is in effect solid.
  Brush sameColours(p.dc, kBrushHatched, kRed, 1, kRed);
  for (Brush* b : {&hatch6, &sameColours}) {
    EXPECT_EQ(b->made, kBrushRealized);
    EXPECT_EQ(b->brush.logical.style, kBrushSolid);
    // Hatch and background are zeroed along with the change of style, so nothing of the former
    // hatch is left in the logical brush.
    EXPECT_EQ(b->brush.logical.hatch, 0);
    EXPECT_EQ(b->brush.logical.background, 0u);
  }
  Pen grey(p.dc, 0x808080), red(p.dc, kRed), white(p.dc, kWhite);
  // The classes separate a grey such as 0x808080 from pure black and white: grey is not mono, and
  // white is.
  EXPECT_TRUE(grey.pen.classes.isGrey && !grey.pen.classes.isColour && !grey.pen.classes.isMono);
  EXPECT_TRUE(red.pen.classes.isColour);
  EXPECT_TRUE(white.pen.classes.isMono);
}

// A pattern bitmap of its own: header and bits.
struct Pattern {
  // Rows are stored line by line with the planes of a line next to each other, not plane after
  // plane.
  Pattern(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits) {
    header.width = width;
    header.height = height;
    header.planes = planes;
    header.bitsPerPixel = bits;
    header.widthBytes = QZBitmapWidthBytes(width, bits);
    data.assign(size_t(header.widthBytes) * planes * height, 0);
    // The header points into data, so the vector must not be resized after this.
    header.bits = data.data();
  }
  uint8_t* Row(int line, int plane) { return data.data() + (size_t(line) * header.planes + plane) * header.widthBytes; }
  _tagQZBITMAP header{};
  std::vector<uint8_t> data;
};

TEST(GoObjects, PatternsAreConvertedToTheEngineFormats) {
  DevicePage p(0);
  Pattern grey(8, 2, 1, 8);
  // Bright and dark pixels alternate, starting with a bright one.
  for (int x = 0; x < 8; ++x) grey.Row(0, 0)[x] = grey.Row(1, 0)[x] = x % 2 ? 50 : 200;
  Brush reduced(p.dc, kBrushPattern, 0, 0, 0, &grey.header);
  ASSERT_EQ(reduced.made, kBrushRealized);
  const auto* one = static_cast<const _tagQZBITMAP*>(reduced.brush.logical.patternHeader);
  ASSERT_NE(one, &grey.header);  // the brush's own copy
  EXPECT_EQ(one->planes, 1);
  EXPECT_EQ(one->bitsPerPixel, 1);
  // Bright pixels become 1 and dark ones 0, with the leftmost pixel in the high bit: 10101010 is
  // 0xAA.
  EXPECT_EQ(static_cast<const uint8_t*>(one->bits)[0], 0xAA);
  EXPECT_EQ(reduced.brush.logical.background, kWhite);

  // One line in three one-bit planes, in the order red, green, blue.
  Pattern rgb1(8, 1, 3, 1);
  rgb1.Row(0, 0)[0] = 0x80;  // pixel 0 red
  rgb1.Row(0, 2)[0] = 0x01;  // pixel 7 blue
  Brush expanded(p.dc, kBrushPattern, 0, 0, 0, &rgb1.header);
  ASSERT_EQ(expanded.made, kBrushRealized);
  const auto* three = static_cast<const _tagQZBITMAP*>(expanded.brush.logical.patternHeader);
  ASSERT_EQ(three->bitsPerPixel, 8);
  const auto* bits = static_cast<const uint8_t*>(three->bits);
  EXPECT_EQ(bits[0], 255);
  EXPECT_EQ(bits[1], 0);
  // The third stored row is the blue plane, and pixel 7 is its eighth byte now that a pixel takes
  // a whole byte. A set bit has become 255.
  EXPECT_EQ(bits[2 * three->widthBytes + 7], 255);
  // A pattern can belong to several classes at once: pixels 0 and 7 are coloured and the six
  // between them are black.
  EXPECT_TRUE(expanded.brush.classes.isColour);
  EXPECT_TRUE(expanded.brush.classes.isMono);  // the black pixels

  // One plane of 4 bits is not a format the conversion accepts. The brush is refused, and its
  // destructor then has nothing to hand back.
  Pattern wrong(8, 8, 1, 4);
  Brush refused(p.dc, kBrushPattern, 0, 0, 0, &wrong.header);
  EXPECT_EQ(refused.made, 0u);
}

TEST(GoObjects, BlackIsNearBlackForTheColourPlanesAndAPaletteIndexForThePalettePlane) {
  DevicePage p(3);
  p.dd->paletteCollection = 1;
  p.dd->paletteTop = 1;
  p.dd->paletteTaken = 2;
  // Entries not set below hold 0xFFFFFFFF, which equals no 24-bit colour and so cannot match by
  // chance.
  std::memset(p.page->data.palette, 0xFF, sizeof p.page->data.palette);
  p.page->data.palette[0] = 0;
  p.page->data.palette[1] = 0x010000;
  p.page->data.palette[254] = 0xFEFFFF;
  p.page->data.palette[255] = kWhite;
  Brush black(p.dc, kBrushSolid, 0);
  // One black brush is realised three times. The third call uses plane 1 like the first but
  // another mode, and the count of 3 shows that the first realisation is not reused for it.
  CreateRBBrush(nullptr, p.dc, 1, kModeNormal, &black.brush);
  CreateRBBrush(nullptr, p.dc, kPaletteIndex, kModePalette, &black.brush);
  CreateRBBrush(nullptr, p.dc, 1, kModeWhite, &black.brush);
  auto made = Engine().Of("Realize");
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].brushColour, 0x010000u);
  // The palette plane gets a tagged index in place of a colour. It is 1 and not 0 because entry 1
  // holds the near-black 0x010000.
  EXPECT_EQ(made[1].brushColour, kPaletteTag | 1);
  EXPECT_EQ(made[2].brushColour, kWhite);
}

// --- Routing ----------------------------------------------------------------

TEST(Routing, ShapesGoWhereTheScanFoundTheirMarks) {
  DevicePage p(4);
  p.page->data.separateBlack = 1;
  Pen pen(p.dc, 0);
  Brush red(p.dc, kBrushSolid, kRed);
  Brush white(p.dc, kBrushSolid, kWhite);
  DRAWMODE mode = Mode(13);
  // The scan's answer is set by hand here. Routing reads it through the pointer, so changing the
  // flags is enough to change the answer for the next drawing.
  PSObject area{};
  p.dd->scanResult = &area;

  // A black line over an area without colour: black plane only.
  Output(p.dc, kOsPolyline, 2, kLine, &pen.pen, nullptr, &mode, nullptr, nullptr);
  auto out = Engine().Of("Output");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].handle, &p.blackHandle);

  // Colour over knock-out marks: colour plane, then white into the black plane.
  area.flags[kPsColour] = 1;
  area.flags[kPsKnockOut] = 1;
  Engine().calls.clear();
  Output(p.dc, kOsRectangle, 2, kRect, nullptr, &red.brush, &mode, nullptr, nullptr);
  out = Engine().Of("Output");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].handle, &p.colourHandle);
  EXPECT_EQ(out[0].brushColour, kRed);
  EXPECT_EQ(+out[0].mode.TextColor, 0x010000u);  // black text colour made near-black
  EXPECT_EQ(out[1].handle, &p.blackHandle);
  // The red brush reaches the black plane as white, which clears the shape's area there so that no
  // black prints over the colour.
  EXPECT_EQ(out[1].brushColour, kWhite);
  // The text colour follows the brush to white in this plane, where in the colour plane it was
  // only moved off pure black.
  EXPECT_EQ(+out[1].mode.TextColor, kWhite);
  EXPECT_EQ(out[1].mode.Rop2, 13);

  // A solid white fill goes to both planes whatever the scan says.
  area = PSObject{};
  // The flags are all clear again, so only the white brush itself can send the fill to the colour
  // plane.
  Engine().calls.clear();
  Output(p.dc, kOsRectangle, 2, kRect, nullptr, &white.brush, &mode, nullptr, nullptr);
  out = Engine().Of("Output");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].handle, &p.colourHandle);
  EXPECT_EQ(out[1].handle, &p.blackHandle);
  // area dies before the page does, so the pointer must not stay in the driver data.
  p.dd->scanResult = nullptr;
}

TEST(Routing, APageWithoutPlanesAnswersNoPlane) {
  DevicePage p(0, 300, 300, false);
  // Rop 16 draws without pen or brush, so the null objects below are no reason to skip the shape.
  // The missing planes are the only one.
  DRAWMODE mode = Mode(16);
  EXPECT_EQ(DDIOutput(p.page, p.dc, kOsRectangle, 2, kRect, nullptr, nullptr, &mode, nullptr, nullptr, nullptr),
            kNoPlane);
}

TEST(Scaling, ScanLinesAreWidenedAndRepeatedProportionally) {
  struct {
    uint16_t planeRes;
    int16_t y;
    std::vector<int16_t> lines;
    // The span from 5 to 8 after scaling, both rounded down: at 450 dpi 7.5 becomes 7 and 12 stays
    // 12.
    int16_t start, end;
  } cases[] = {
      {600, 10, {20, 21}, 10, 16},  // twice the device: widened by 2, two lines
      {300, 10, {10}, 5, 8},        // the device's own resolution: unchanged
      {450, 1, {1, 2}, 7, 12},      // one and a half: line 1 covers plane lines 1 and 2
      {450, 0, {0}, 7, 12},
      {150, 11, {5}, 2, 4},         // half: no line is lost
  };
  for (auto& c : cases) {
    DevicePage p(0, c.planeRes);
    Brush brush(p.dc, kBrushSolid, 0);
    DRAWMODE mode = Mode(13);
    // For scan lines, style 4, the first point carries the line number in y, and the second is no
    // point but a span, with its start in x and its end in y.
    QZPOINT scan[2] = {{0, c.y}, {5, 8}};
    Engine().calls.clear();
    EXPECT_EQ(Output(p.dc, 4, 2, scan, nullptr, &brush.brush, &mode, nullptr, nullptr), 1);
    auto out = Engine().Of("Output");
    ASSERT_EQ(out.size(), c.lines.size()) << c.planeRes;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].points[0].y, c.lines[i]) << c.planeRes;
      EXPECT_EQ(out[i].points[1].x, c.start) << c.planeRes;
      EXPECT_EQ(out[i].points[1].y, c.end) << c.planeRes;
    }
  }
}

TEST(Scaling, CoordinatesAndClipSaturate) {
  // Twice 20000 is 40000, past the 16-bit range. Without the clamp it would wrap to a negative
  // coordinate and move the shape to the other side.
  EXPECT_EQ(SafeScaleSigned16(2, 20000), 32767);
  EXPECT_EQ(SafeScaleSigned16(2, -20000), -32768);
  EXPECT_EQ(SafeScaleSigned16(2, 100), 200);
  // -3 * 3 / 2 is -4.5, where C++ integer division would give -4. Rounding down on both sides of
  // zero keeps neighbouring shapes evenly spaced across the origin.
  EXPECT_EQ(SafeScaleRatio16(-3, 3, 2), -5);  // rounded towards minus infinity
  DevicePage p(0, 600);
  Brush brush(p.dc, kBrushSolid, 0);
  DRAWMODE mode = Mode(13);
  // Doubling for the 600 dpi plane takes one coordinate of either point out of range.
  QZPOINT far[2] = {{20000, 2}, {30, 20000}};
  QZRECT clip{0, 0, 20000, 100};
  Output(p.dc, kOsRectangle, 2, far, nullptr, &brush.brush, &mode, &clip, nullptr);
  auto out = Engine().Of("Output");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].points[0].x, 32767);
  EXPECT_EQ(out[0].points[1].y, 32767);
  EXPECT_EQ(out[0].clip.right, 32767);
  // The clip is clamped field by field: the right edge saturates while the bottom is simply
  // doubled from 100 to 200.
  EXPECT_EQ(out[0].clip.bottom, 200);
}

TEST(Routing, ImageTablesAreMadeForThePlaneAndBounded) {
  // Palette plane: the palette index of each entry in its third byte, at
  // most 256 entries however many the header claims.
  DevicePage p(3, 300, 300, false);
  Dib dib(4, 4, 8, 256);
  // Far more than the 256 entries there is memory for, so a driver that trusted the count would
  // read past the block.
  dib.info()->clrUsed = 1000;
  dib.info()->colors[0] = 0;         // black
  dib.info()->colors[1] = 0xFFFFFF;  // white
  DRAWMODE mode = Mode(13);
  StretchDIBitsWin16(p.dc, 0, 0, 0, 4, 4, 0, 0, 4, 4, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020, nullptr,
                     &mode, nullptr, 0);
  auto img = Engine().Of("StretchDIBits");
  ASSERT_EQ(img.size(), 1u);
  // The engine gets a copy of the header. The index values go into that copy, and the caller's
  // table stays as it was.
  EXPECT_NE(img[0].header, dib.info());
  ASSERT_EQ(img[0].colours.size(), 256u);
  EXPECT_EQ(img[0].colours[0] >> 16 & 0xFF, 0u);
  EXPECT_EQ(img[0].colours[1] >> 16 & 0xFF, 0xFFu);

  // Other planes: pure black becomes blue 1; 24-bit images keep the
  // caller's header.
  DevicePage q(4, 300, 300, false);
  Dib two(4, 4, 1, 2);
  two.info()->colors[0] = 0;
  two.info()->colors[1] = kRed;
  StretchDIBitsWin16(q.dc, 0, 0, 0, 4, 4, 0, 0, 4, 4, two.pixels.data(), two.info(), nullptr, 0x00CC0020, nullptr,
                     &mode, nullptr, 0);
  Dib deep(4, 4, 24);
  StretchDIBitsWin16(q.dc, 0, 0, 0, 4, 4, 0, 0, 4, 4, deep.pixels.data(), deep.info(), nullptr, 0x00CC0020, nullptr,
                     &mode, nullptr, 0);
  // Only q's two images are in the list, because constructing q replaced the recorder.
  img = Engine().Of("StretchDIBits");
  ASSERT_EQ(img.size(), 2u);
  ASSERT_EQ(img[0].colours.size(), 2u);
  // In a colour table blue is the low byte, so 1 here is the same near-black that a brush carries
  // as 0x010000.
  EXPECT_EQ(img[0].colours[0], 1u);
  EXPECT_EQ(img[0].colours[1], kRed);
  EXPECT_EQ(img[1].header, deep.info());
}

// A page scan record holding one object's marks over 0,0 - 200,200.
struct ScanRecord {
  // Creates a real scan on the page and registers one object with the given flags. A flag2 of -1
  // means there is no second one.
  ScanRecord(DevicePage& p, int flag, int flag2 = -1) : p(p) {
    PUBLICPAGEDATA& d = p.page->data;
    d.orientation = 1;
    // 2550 by 3300 dots at the fixture's 300 dpi is a sheet of 8.5 by 11 inches.
    d.gdiFormat[0] = 2550;
    d.gdiFormat[1] = 3300;
    EXPECT_EQ(PSICreate(p.dc, &d, &handle), 0);
    d.scanInfo = handle;
    PSObject o{0, 0, 200, 200, {}};
    o.flags[flag] = 1;
    if (flag2 >= 0) o.flags[flag2] = 1;
    PSIRegisterObject(handle, &o, p.dc, &d);
  }
  // Clears the page's handle after destroying the scan, so a later record on the same page starts
  // without a stale one.
  ~ScanRecord() {
    PSIDestroy(p.dc, handle);
    p.page->data.scanInfo = 0;
  }
  DevicePage& p;
  ULONG handle = 0;
};

// A paint asks the page scan once, over the bounding rectangle of its clip
// rectangles, and routing takes that answer for every rectangle: with
// colour marks under part of the paint, all of it goes to the colour plane;
// over no marks, all of it to the black plane.
TEST(Routing, PaintRoutesEveryRectangleByOneAnswerForTheirBounds) {
  DevicePage p(4);
  p.jb->device = ddi::DefaultDevice();
  ScanRecord scan(p, kPsColour);
  OURBRUSHOBJ black{0, kBrushKindSolid, 0, 0, kWhite, nullptr, nullptr};
  struct Case {
    const char* what;
    // Two rectangles, each as left, top, right, bottom.
    int32_t rects[8];
    void* plane;
  } cases[] = {
      {"one over colour, one over no marks", {10, 10, 50, 50, 1000, 1000, 1040, 1040}, &p.colourHandle},
      {"both over no marks", {1000, 1000, 1040, 1040, 1200, 1000, 1240, 1040}, &p.blackHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The block starts with a 32-bit count, followed by the rectangles at 16 bytes each: 4 + 2 *
    // 16 bytes.
    uint8_t block[4 + 32] = {};
    const uint32_t n = 2;
    std::memcpy(block, &n, 4);
    std::memcpy(block + 4, c.rects, 32);
    OURCLIPOBJ clip{};
    clip.total = 2;
    clip.blocks = 1;
    clip.counts[0] = block;
    Engine().calls.clear();
    // 0x0D in both bytes is 13, the copying rop used in the other tests.
    EXPECT_EQ(UMPaint(p.dc, &clip, &black, nullptr, 0x0D0D), 1);
    const auto out = Engine().Of("Output");
    ASSERT_EQ(out.size(), 2u);
    // In the first case the bounds run from 10 to 1040 and touch the marks, which end at 200. The
    // second rectangle would miss them if asked about alone, so equal handles show that one answer
    // served both.
    EXPECT_EQ(out[0].handle, c.plane);
    EXPECT_EQ(out[1].handle, c.plane);
    // The answer must not outlive the paint, or the next drawing would be routed by this one's
    // marks.
    EXPECT_EQ(p.dd->scanResult, nullptr);
  }
}

TEST(Routing, ImagesGoWhereTheScanFoundMarksWithKnockOut) {
  DevicePage p(4);
  p.page->data.separateBlack = 1;
  DRAWMODE mode = Mode(13);
  Dib deep(8, 8, 24);
  {
    // The inner scope destroys this record before the next block puts another one on the same
    // page.
    ScanRecord scan(p, kPsColour, kPsKnockOut);
    StretchDIBitsWin16(p.dc, 0, 10, 10, 8, 8, 0, 0, 8, 8, deep.pixels.data(), deep.info(), nullptr, 0x00CC0020,
                       nullptr, &mode, nullptr, 0);
    ASSERT_EQ(Engine().calls.size(), 3u);  // the white brush, its rectangle, the image
    auto out = Engine().Of("Output");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].handle, &p.blackHandle);
    EXPECT_EQ(out[0].style, kOsRectangle);
    EXPECT_EQ(out[0].brushColour, kWhite);
    // The white rectangle covers exactly the image's destination: 10 + 8 = 18.
    EXPECT_EQ(out[0].points[1].x, 18);
    auto img = Engine().Of("StretchDIBits");
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(img[0].handle, &p.colourHandle);
  }
  {
    // A one-bit image drawn through a white brush over black marks goes to
    // both planes.
    ScanRecord scan(p, kPsMono);
    // Made before the recorder is cleared, so only the calls for the image are looked at below.
    Brush white(p.dc, kBrushSolid, kWhite);
    Dib mono(8, 8, 1, 2);
    Engine().calls.clear();
    // Unlike the source copy further down, this rop uses the brush, so the brush's white counts
    // when the planes are chosen.
    StretchDIBitsWin16(p.dc, 0, 10, 10, 8, 8, 0, 0, 8, 8, mono.pixels.data(), mono.info(), nullptr, 0x00E20746,
                       &white.brush, &mode, nullptr, 0);
    auto img = Engine().Of("StretchDIBits");
    ASSERT_EQ(img.size(), 2u);
    EXPECT_EQ(img[0].handle, &p.blackHandle);
    EXPECT_EQ(img[1].handle, &p.colourHandle);
    // Through a source copy it stays in the black plane.
    Engine().calls.clear();
    StretchDIBitsWin16(p.dc, 0, 10, 10, 8, 8, 0, 0, 8, 8, mono.pixels.data(), mono.info(), nullptr, 0x00CC0020,
                       nullptr, &mode, nullptr, 0);
    img = Engine().Of("StretchDIBits");
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(img[0].handle, &p.blackHandle);
  }
}

TEST(Routing, AHeaderCopyThatCannotBeMadeIsAFailure) {
  DevicePage p(3, 300, 300, false);
  // The pool is swapped after the page has been built. The fixture deletes whichever pool is in
  // the context at the end, so the old one has to be freed here.
  delete p.dc->pool3;
  p.dc->pool3 = new CSMemCollection(64);  // too small for a header with its table
  // An 8-bit image on the palette plane needs its own header copy; a 24-bit one would keep the
  // caller's header and never ask the pool.
  Dib dib(4, 4, 8, 2);
  DRAWMODE mode = Mode(13);
  EXPECT_EQ(StretchDIBitsWin16(p.dc, 0, 0, 0, 4, 4, 0, 0, 4, 4, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020,
                               nullptr, &mode, nullptr, 0),
            0);
  EXPECT_TRUE(Engine().Of("StretchDIBits").empty());
  // The same -16 as for a failed engine call: either way an image is missing from the page.
  EXPECT_EQ(DdiStickyError(p.dc), -16);
}

TEST(Routing, ImagesAreScaledToThePlane) {
  DevicePage p(0, 600);
  Dib dib(8, 8, 24);
  DRAWMODE mode = Mode(13);
  QZRECT clip{0, 0, 100, 100};
  StretchDIBitsWin16(p.dc, 0, 10, 20, 8, 8, 0, 0, 8, 8, dib.pixels.data(), dib.info(), nullptr, 0x00CC0020, nullptr,
                     &mode, &clip, 0);
  auto img = Engine().Of("StretchDIBits");
  ASSERT_EQ(img.size(), 1u);
  // The plane has twice the device's resolution, so the position 10, 20 becomes 20, 40 and the
  // width 8 becomes 16. The source keeps its 8 columns, since it counts the bitmap's own pixels.
  EXPECT_EQ(img[0].dest[0], 20);
  EXPECT_EQ(img[0].dest[1], 40);
  EXPECT_EQ(img[0].dest[2], 16);
  EXPECT_EQ(img[0].source[2], 8);
  EXPECT_EQ(img[0].clip.right, 200);
}

TEST(Device, ColorInfoEntersThePaletteWhileCollecting) {
  DevicePage p(3);
  // Collection is on with two entries taken, so a new colour shows up as a count of 3.
  p.dd->paletteCollection = 1;
  p.dd->paletteTop = 1;
  p.dd->paletteTaken = 2;
  uint32_t physical = 0;
  EXPECT_EQ(ColorInfo(p.dc, 0x000040, &physical), 0x000040u);
  EXPECT_EQ(physical, 0x000040u);
  EXPECT_EQ(p.dd->paletteTaken, 3);
  // Without a place for the physical colour the answer is the same, but the palette does not grow.
  EXPECT_EQ(ColorInfo(p.dc, 0x000050, nullptr), 0x000050u);
  EXPECT_EQ(p.dd->paletteTaken, 3);
  // Four entry points with a fixed answer are checked by their sum, 1 from each.
  EXPECT_EQ(EnumObj(p.dc) + DeviceBitmap(p.dc) + ScanLR(p.dc) + SetAttribute(p.dc), 4);
}

// The job end's calls out, recorded; its pages are real pages.
struct EndCalls : ddi::JobCalls {
  // Names in the order of the calls, since the order in which a job is closed is part of what the
  // test checks.
  std::vector<std::string> calls;
  LONG DocComplete(DeviceContext*) override { return Note("DocComplete"); }
  LONG DocAbort(DeviceContext*) override { return Note("DocAbort"); }
  LONG DocDestroy(DeviceContext*) override { return Note("DocDestroy"); }
  LONG PortNotBusy(WCHAR*, WCHAR*) override { return Note("PortNotBusy"); }
  LONG ResetDriver(DeviceContext*) override { return Note("ResetDriver"); }
  LONG FreeCore(ULONG) override { return Note("FreeCore"); }
  // Not noted, so a call to it would not show in the expected list.
  void ResSynStop(DeviceContext*) override {}
  LONG Note(const char* call) {
    calls.emplace_back(call);
    return 0;
  }
};

TEST(Device, DisableEndsTheJobAndReleasesWhatItHolds) {
  DevicePage p(4);
  // Replaces the seams the fixture installed, so that calls to the system around the driver are
  // recorded.
  ddi_test::RecordingSeams seams;
  p.jb->seams = &seams;
  // Marks bidirectional communication as turned off by the job, with 7 as the setting to put back
  // at the end.
  p.jb->bidiTurnedOff = 1;
  p.jb->savedBidi = 7;
  LOGPEN16 red{0, 0, 0, kRed};
  GOPPEN pen{};
  RealizeObject(p.dc, kObjPen, &red, &pen, 0);
  // Gives the pen an engine object, so that Disable has something in the cache to release.
  CreateRBPen(nullptr, p.dc, 0, kModeNormal, &pen);
  RealizeObject(p.dc, -kObjPen, &pen, &pen, 0);  // into the cache, realisation kept
  EXPECT_TRUE(Engine().Of("Release").empty());
  p.page->blackRB = p.page->colourRB = nullptr;  // no engine pages to close
  EndCalls calls;
  ddi::DdiInstallJobCalls(&calls);
  int document = 0;
  p.dc->document = reinterpret_cast<Document*>(&document);  // the fake never reads it

  EXPECT_EQ(Disable(p.dc), 1);
  // The installed pointer refers to a local object and must be taken back before the test returns.
  ddi::DdiInstallJobCalls(nullptr);
  EXPECT_EQ(seams.calls, std::vector<std::string>{"RestoreBidi"});
  // The job end ran first: the document completed, the port given free.
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"DocComplete", "DocDestroy", "ResetDriver", "PortNotBusy"}));
  EXPECT_EQ(seams.restoredBidi, 7);
  // Exactly one release: the cached pen was let go when the job ended, and not twice.
  EXPECT_EQ(Engine().Of("Release").size(), 1u);
  EXPECT_EQ(p.jb->driverData, nullptr);
  EXPECT_EQ(+p.dc->currentPage, nullptr);
  EXPECT_EQ(+p.dc->pageData, nullptr);
  EXPECT_EQ(+p.dc->pool3, nullptr);
  // The fixture's destructor frees whatever these pointers hold, so leaving them set would free
  // the page and the driver data a second time.
  p.page = nullptr;  // Disable deleted them
  p.dd = nullptr;
}

}  // namespace
