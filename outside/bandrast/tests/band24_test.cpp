// The external 24-bit renderer: the same scene drawn through render24's
// entry points into the DeviceContext's colour band equals the engine's
// own 8-bit-per-plane drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "band_helpers.h"
#include "bitmapobj.h"

using namespace bandrast_test;

namespace {

// The renderer argument carries this array's address as an integer, where the built-in renderers
// are chosen by small numbers such as 15.
const char16_t kRender24[] = u"render24.DLL";

// A bottom-up DIB of w x h at 24 or 8 bits (8: a grey ramp table).
struct Dib {
  std::vector<uint8_t> info, bits;
  // A 40-byte header, followed at 8 bits by 256 colour entries of 4 bytes.
  Dib(int w, int h, int bitCount) : info(40 + (bitCount == 8 ? 1024 : 0), 0) {
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) info[at + i] = uint8_t(v >> (8 * i));
    };
    // The positive height is what makes the rows run bottom-up.
    put(0, 40), put(4, uint32_t(w)), put(8, uint32_t(h));
    info[12] = 1, info[14] = uint8_t(bitCount);
    if (bitCount == 8) {
      put(32, 256);
      // Entries are stored blue, green, red, so entry 100 is blue 100, green 155, red 50; three
      // different ramps let a swapped channel show.
      for (int i = 0; i < 256; ++i) info[40 + 4 * i] = uint8_t(i), info[41 + 4 * i] = uint8_t(255 - i), info[42 + 4 * i] = uint8_t(i / 2);
    }
    // Rows are padded to 4 bytes: 23 pixels at 24 bits take 69 bytes and get a stride of 72.
    const size_t stride = ((size_t(w) * bitCount + 31) / 32) * 4;
    bits.resize(stride * h);
    // The shifted term changes every 32 bytes, so the rows don't simply repeat one byte sequence.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t((i * 7) ^ (i >> 5));
  }
};

// Both rectangles are given by their edges and passed on as origin and extent. A right edge below
// the left one gives a negative width, which asks for a mirrored image.
int16_t Image(Recording& r, FakeDriver& driver, const Dib& dib, QZRECT dest, QZRECT src, uint32_t rop,
              const void* brush = nullptr) {
  const DRAWMODE mode = MakeDrawMode(13, 1, 0xFFFFFF, 0x203040);
  return RBStretchDIBits(r.Handle(), &driver, 0, dest.left, dest.top, int16_t(dest.right - dest.left),
                         int16_t(dest.bottom - dest.top), src.left, src.top, int16_t(src.right - src.left),
                         int16_t(src.bottom - src.top), dib.bits.data(), dib.info.data(), nullptr, rop, brush, &mode,
                         nullptr, 0, 0, 0);
}

void DrawScene(FakeDriver& driver, Recording& r) {
  // Images first and last: an enlarged photo, a shrunk mirrored one, an
  // indexed image under a solid brush (0xB8: the brush where the source
  // is dark).
  const Dib photo(23, 17, 24), grey(40, 30, 8);
  EXPECT_EQ(Image(r, driver, photo, {4, 6, 70, 50}, {0, 0, 23, 17}, 0x00CC0020), 1);
  // The destination runs from 100 to 60 and from 4 to 40, so the width is -40 and the height 36.
  // This raster operation XORs the source with what is already there.
  EXPECT_EQ(Image(r, driver, photo, {100, 4, 60, 40}, {2, 1, 21, 16}, 0x00660046), 1);
  const DRAWMODE copy = MakeDrawMode(13);
  Object red = r.Solid(0x0000FF), pen = r.Pen(0x203040);
  Object hatch = r.Brush(QZLOGBRUSH{2, 0x00A000, 4, 0, nullptr});
  // Three planes of four rows, 4 bytes each.
  std::vector<uint8_t> bits(3 * 4 * 4);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
  _tagQZBITMAP colour{};
  colour.width = 4, colour.height = 4, colour.widthBytes = 4, colour.planes = 3, colour.bitsPerPixel = 8;
  colour.bits = bits.data();
  Object pattern = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &colour});
  EXPECT_EQ(r.Output(kOsRectangle, {{2, 3}, {60, 40}}, &pen, &red, copy), 1);
  EXPECT_EQ(r.Output(kOsRectangle, {{30, 10}, {90, 70}}, nullptr, &hatch, MakeDrawMode(13, 2, 0x00FFFF)), 1);
  EXPECT_EQ(r.Output(kOsAltPolygon, {{50, 2}, {110, 50}, {60, 75}, {100, 5}, {45, 50}}, nullptr, &pattern, copy), 1);
  EXPECT_EQ(r.Output(kOsPolyline, {{0, 0}, {119, 79}, {90, 0}, {0, 70}}, &pen, nullptr, MakeDrawMode(7)), 1);
  // Outlines through the line primitive: steep, shallow, both directions,
  // cut by the clip and by the bands.
  EXPECT_EQ(r.Output(kOsAltPolygon, {{5, 78}, {115, 60}, {70, 1}, {64, 79}}, &pen, nullptr, copy), 1);
  const QZRECT lineClip{15, 20, 100, 61};
  EXPECT_EQ(r.Output(kOsPolyline, {{119, 0}, {3, 77}, {110, 70}, {9, 5}}, &pen, nullptr, MakeDrawMode(7), &lineClip),
            1);
  // The repeated first point makes a segment of zero length.
  EXPECT_EQ(r.Output(kOsPolyline, {{7, 7}, {7, 7}, {8, 40}}, &pen, nullptr, copy), 1);
  const QZRECT clip{10, 12, 80, 60};
  EXPECT_EQ(r.Output(kOsRectangle, {{0, 0}, {120, 80}}, nullptr, &red, MakeDrawMode(7), &clip), 1);
  // Opaque text: the box is filled with the background colour before the glyphs are drawn.
  const auto packet = TextPacket(kmhalf::TextRunAt(u"", 18 * 64, u"Band 24", 8, 66), 1, {6, 50, 80, 72}, 0x801020,
                                 0xE0F0D0);
  const uint32_t res = 300 | (300u << 16);
  EXPECT_EQ(RBNTTextOut(r.Handle(), &driver, 0, packet.data(), &res, u"p", nullptr), 1);
  // Not opaque, hence the empty box: only glyph pixels are drawn, in white.
  const auto later = TextPacket(kmhalf::TextRunAt(u"", 30 * 64, u"xor", 40, 40), 0, {}, 0xFFFFFF, 0);
  EXPECT_EQ(RBNTTextOut(r.Handle(), &driver, 0, later.data(), &res, u"p", nullptr), 1);
  Object teal = r.Solid(0x808000);
  EXPECT_EQ(Image(r, driver, grey, {20, 30, 110, 75}, {0, 0, 40, 30}, 0x00B8074A, teal.get()), 1);
  r.Release(pattern, false);
}

// The page in every band, through the external renderer.
std::vector<uint8_t> RenderExternal(FakeDriver& driver, const PAGESTUFFtag& page, uint32_t offset, bool bound) {
  auto host = DcHost::Make(driver);
  // The empty result then fails the caller's comparison with the expected page.
  if (!host) return {};
  const RBPACALLBACKS callbacks = HostCallbacks();
  // Called with a null handle, RLOpenPage answers the number of bytes the handle needs; the second
  // call opens the page in that storage.
  std::vector<uint8_t> handle(size_t(RLOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0)));
  const auto renderer = reinterpret_cast<uintptr_t>(kRender24);
  EXPECT_EQ(RLOpenPage(handle.data(), &page, renderer, 0, &callbacks, host.get(), driver.spool, offset), 0);
  // A rotated page swaps the sides: its bands are as wide as the page is high.
  const int width = page.rotated ? page.printableHeight : page.printableWidth;
  const int lines = page.rotated ? page.printableWidth : page.printableHeight;
  std::vector<uint8_t> out;
  for (int band = 1; band <= page.bands; ++band) {
    Band b(15, width, page.bandHeight);
    // The driver's own colour band object, or none (the engine lends one).
    LONG result = 0;
    std::unique_ptr<BITMAP_OBJ> object;
    if (bound) {
      object = std::make_unique<BITMAP_OBJ>(&b.header, &result);
      host->dc.colourBand = object.get();
    }
    // The last band may be shorter: 80 lines in bands of 24 leave 8 for the fourth. Copying whole
    // bands would append lines that are not on the page.
    const int rows = band == page.bands ? page.lastBandHeight : page.bandHeight;
    // A blank band answers 1, so both 0 and 1 pass and only negative codes fail.
    EXPECT_GE(RLRenderRPL(handle.data(), uint16_t(band), &b.header, 0, uint16_t(rows - 1)), 0);
    void* shown = host->dc.colourBand;  // a packed field: read by value
    // Rendering must leave the field as it found it: the driver's own object when bound, null when
    // the engine lent one.
    EXPECT_EQ(shown, static_cast<void*>(object.get()));
    // Each line is stored as three plane rows, one after another.
    out.insert(out.end(), b.bits.begin(), b.bits.begin() + ptrdiff_t(size_t(rows) * 3 * b.header.widthBytes));
    // The object dies at the end of this pass, so the context must not keep its address.
    host->dc.colourBand = nullptr;
  }
  EXPECT_EQ(out.size(), size_t(lines) * 3 * QZBitmapWidthBytes(uint16_t(width), 8));
  RLClosePage(handle.data());
  return out;
}

// Records the scene once under the external renderer's name, then plays the same list twice:
// through built-in renderer 15 for the expected bytes and through the external one. Both must
// agree upright and rotated, with and without a bound colour band.
TEST(External24, EqualsTheEnginesOwnColourPlanes) {
  for (bool rotated : {false, true})
    for (bool bound : {false, true}) {
      FakeDriver driver;
      const PAGESTUFFtag page = MakePage(15, 120, 80, 24, rotated);
      {
        Recording r(driver, page, reinterpret_cast<uintptr_t>(kRender24));
        ASSERT_EQ(r.Open(), 0);
        DrawScene(driver, r);
        ASSERT_EQ(r.Close(), 0);
      }
      const uint32_t offset = driver.lastOffset[2];
      Playback own(driver, page, 15, offset);
      ASSERT_EQ(own.Open(), 0);
      const std::vector<uint8_t> expected = own.RenderPage();
      EXPECT_EQ(RenderExternal(driver, page, offset, bound), expected) << rotated << bound;
      // A page of nothing but 255 would make the comparison pass without any drawing.
      EXPECT_NE(std::count(expected.begin(), expected.end(), 255), ptrdiff_t(expected.size()));
    }
}

// Recording works even with a name that cannot be loaded; the refusal comes when the page is
// opened for playback.
TEST(External24, UnloadableRendererFailsThePlayback) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(15, 32, 16, 16, false);
  const char16_t missing[] = u"norender.DLL";
  {
    Recording r(driver, page, reinterpret_cast<uintptr_t>(missing));
    ASSERT_EQ(r.Open(), 0);
    ASSERT_EQ(r.Close(), 0);
  }
  std::vector<uint8_t> handle(size_t(RLOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0)));
  EXPECT_EQ(RLOpenPage(handle.data(), &page, reinterpret_cast<uintptr_t>(missing), 0, &driver.callbacks, &driver,
                       driver.spool, driver.lastOffset[2]),
            kBrUnsupported);
}

}  // namespace
