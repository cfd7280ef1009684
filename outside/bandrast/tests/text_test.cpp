// Text: the packet's band-engine bytes, and glyphs drawn where FreeType
// itself puts them.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <string>
#include <vector>

#include "band_helpers.h"

using namespace bandrast_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Turns hex digit pairs into bytes in the order written. Spaces are skipped only where a pair
// would start, so groups may have any even number of digits: "84030000" gives 84 03 00 00. A lone
// last digit is dropped by the loop's bound.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// One run with the exact bytes it must encode to. The layout is four magic bytes, 16-bit flags, a
// 16-bit face length, then em height, escapement and glyph count at 32 bits each, 20 bytes in all.
// The face follows as UTF-16 units, then 12 bytes per glyph for code, x and y. Numbers are stored
// low byte first.
struct LayoutCase {
  const char* name;
  kmhalf::TextRun run;
  const char* bytes;
};

// Checks the encoder against literal bytes as well as the round trip, which alone would still pass
// if encoder and decoder changed the layout together. In the second case escapement 900 is 0x384,
// hence 84 03 00 00, and the y of -2 is FE FF FF FF in two's complement.
TEST(TextPacket, BandEngineBytesLayout) {
  const LayoutCase cases[] = {
      {"empty default face", {u"", 0, 0, 0, {}}, "4B585431 0000 0000 00000000 00000000 00000000"},
      {"face, size, escapement, one glyph",
       {u"Ab", 0xA00, 900, kmhalf::kTextAutoAdvance, {{0x41, 10, -2}}},
       "4B585431 0200 0200 000A0000 84030000 01000000 4100 6200 41000000 0A000000 FEFFFFFF"},
      {"glyph indices, negative escapement, two glyphs",
       {u"X", 0x12345, -1, kmhalf::kTextGlyphIndices, {{0x1234, 0x10000, 7}, {0xFFFFFFFF, -1, 0}}},
       "4B585431 0100 0100 45230100 FFFFFFFF 02000000 5800 34120000 00000100 07000000 FFFFFFFF FFFFFFFF "
       "00000000"},
  };
  for (const LayoutCase& c : cases) {
    const Bytes encoded = kmhalf::EncodeTextRun(c.run);
    EXPECT_EQ(encoded, Hex(c.bytes)) << c.name;
    const auto decoded = kmhalf::DecodeTextRun(encoded.data(), encoded.size());
    // The lines below dereference the result and index its glyphs, so a failure here or on the
    // glyph count has to end the test.
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(decoded->face, c.run.face);
    EXPECT_EQ(decoded->emHeight64, c.run.emHeight64);
    EXPECT_EQ(decoded->escapement, c.run.escapement);
    EXPECT_EQ(decoded->flags, c.run.flags);
    ASSERT_EQ(decoded->glyphs.size(), c.run.glyphs.size());
    for (size_t i = 0; i < c.run.glyphs.size(); ++i) {
      EXPECT_EQ(decoded->glyphs[i].code, c.run.glyphs[i].code);
      EXPECT_EQ(decoded->glyphs[i].x, c.run.glyphs[i].x);
      EXPECT_EQ(decoded->glyphs[i].y, c.run.glyphs[i].y);
    }
  }
}

// The string is four UTF-16 units, since U+1F600 takes two, yet three glyphs must come out: the
// pair becomes one code.
TEST(TextPacket, TextSetAtAdvancesJoinsSurrogates) {
  const kmhalf::TextRun run = kmhalf::TextRunAt(u"F", 640, u"a\U0001F600b", 5, 6);
  ASSERT_EQ(run.glyphs.size(), 3u);
  EXPECT_EQ(run.glyphs[1].code, 0x1F600u);
  EXPECT_EQ(run.flags, kmhalf::kTextAutoAdvance);
}

TEST(TextPacket, MalformedBytesAreRefused) {
  // Encodes to 20 + 2 * 2 + 2 * 12 = 48 bytes, with the flags at offset 4, the face length at 6
  // and the glyph count at 16.
  const Bytes good = kmhalf::EncodeTextRun({u"Ab", 64, 0, 0, {{1, 2, 3}, {4, 5, 6}}});
  ASSERT_TRUE(kmhalf::DecodeTextRun(good.data(), good.size()));
  struct Bad {
    const char* name;
    size_t at;  // byte to change (or the size to cut to)
    uint8_t value;
    bool cut;
  };
  // Each case damages one thing in bytes that otherwise decode. Writing 3 at offset 16 declares a
  // third glyph, 12 bytes more than are there. Writing 1 at offset 18 makes the count 0x10002, or
  // 65538. The cut to 20 bytes keeps the whole header but loses the face and glyphs it declares.
  const Bad cases[] = {
      {"last glyph cut short", good.size() - 1, 0, true},
      {"header only", 20, 0, true},
      {"shorter than the header", 19, 0, true},
      {"wrong magic", 0, 0x4C, false},
      {"unknown flag", 4, 0x04, false},
      {"face of 32 units", 6, 32, false},
      {"more glyphs than the bytes hold", 16, 3, false},
      {"glyph count past the limit", 18, 0x01, false},
  };
  for (const Bad& c : cases) {
    Bytes b = good;
    if (c.cut) b.resize(c.at);
    else b[c.at] = c.value;
    EXPECT_FALSE(kmhalf::DecodeTextRun(b.data(), b.size())) << c.name;
  }
  EXPECT_FALSE(kmhalf::DecodeTextRun(nullptr, 0));
}

TEST(TextPacket, WholeFixedPartReadsBack) {
  const Bytes packet = TextPacket({u"Q", 128, 0, 0, {{7, 8, 9}}}, 1, {1, 2, 300, 40}, 0x11000005, 0xFFFFFF);
  // The fixed part is 104 bytes; the run adds its 20-byte header, 2 bytes for the one-unit face
  // and 12 for the one glyph, 138 in all.
  ASSERT_EQ(packet.size(), 104u + 20 + 2 + 12);
  // 138 is 0x8A. The length at offset 4 covers the run as well as the fixed part.
  EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 8), Hex("8A000000"));
  const auto v = kmhalf::DecodeTextPacket(packet.data(), packet.size());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->opaque, 1u);
  EXPECT_EQ(v->left, 1);
  EXPECT_EQ(v->bottom, 40);
  EXPECT_EQ(v->foreground, 0x11000005u);
  EXPECT_EQ(v->background, 0xFFFFFFu);
  EXPECT_EQ(v->run.face, u"Q");
  // The fixed part's own length must fit in what is there.
  EXPECT_FALSE(kmhalf::DecodeTextPacket(packet.data(), packet.size() - 1));
  Bytes shortLength = packet;
  // One less than the fixed part itself takes.
  shortLength[4] = 103;
  EXPECT_FALSE(kmhalf::DecodeTextPacket(shortLength.data(), shortLength.size()));
  Bytes otherBlock = packet;
  otherBlock[2] = 0x40;
  EXPECT_FALSE(kmhalf::DecodeTextPacket(otherBlock.data(), otherBlock.size()));
}

// FreeType on its own: the default face's glyphs at a pixel size, 1-bit.
class Reference {
 public:
  Reference() {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    // A configuration of its own: fontconfig's shared one is never freed.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    // Both substitutions have to fill in the pattern before FcFontMatch compares it with the
    // installed fonts.
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(config, p, &result);
    // The string stays owned by the matched pattern, so the face is opened before that pattern is
    // destroyed.
    FcChar8* file = nullptr;
    FcPatternGetString(m, FC_FILE, 0, &file);
    EXPECT_EQ(FT_New_Face(library_, reinterpret_cast<const char*>(file), 0, &face_), 0);
    FcPatternDestroy(m);
    FcPatternDestroy(p);
    FcConfigDestroy(config);
  }
  ~Reference() {
    // The face belongs to the library and is released before it.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  // Covered pixels of text drawn at the origins, into a width x height mask.
  std::vector<uint8_t> Draw(const std::u16string& text, uint32_t size64, const std::vector<std::pair<int, int>>& at,
                            int width, int height, double degrees = 0) {
    std::vector<uint8_t> mask(size_t(width) * height, 0);
    // At 72 dpi a point is one pixel, so size64 is the em height in 64ths of a pixel: 20 * 64
    // gives an em of 20 pixels.
    FT_Set_Char_Size(face_, size64, size64, 72, 72);
    const double a = degrees * M_PI / 180;
    // A counterclockwise turn in 16.16 fixed point, with y pointing up as FreeType has it. For 90
    // degrees the entries are 0, -65536, 65536, 0.
    FT_Matrix turn{FT_Fixed(std::lround(std::cos(a) * 65536)), FT_Fixed(std::lround(-std::sin(a) * 65536)),
                   FT_Fixed(std::lround(std::sin(a) * 65536)), FT_Fixed(std::lround(std::cos(a) * 65536))};
    // The transform stays on the face between calls, so an unturned drawing must reset it with
    // null or it would inherit an earlier turn.
    FT_Set_Transform(face_, degrees != 0 ? &turn : nullptr, nullptr);
    // Takes one glyph per UTF-16 unit, so the text must hold no surrogate pairs, and at needs an
    // origin for each unit.
    for (size_t i = 0; i < text.size(); ++i) {
      FT_Load_Glyph(face_, FT_Get_Char_Index(face_, text[i]), FT_LOAD_TARGET_MONO);
      FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO);
      // Rows are pitch bytes apart and the leftmost pixel is the high bit of its byte.
      const FT_Bitmap& b = face_->glyph->bitmap;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
          if ((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1) {
            const int px = at[i].first + face_->glyph->bitmap_left + int(x);
            // bitmap_top counts upwards from the baseline while mask rows count downwards, hence
            // the subtraction. Pixels that fall outside the mask are dropped.
            const int py = at[i].second - face_->glyph->bitmap_top + int(y);
            if (px >= 0 && py >= 0 && px < width && py < height) mask[size_t(py) * width + px] = 1;
          }
    }
    return mask;
  }
  uint32_t Index(char16_t c) { return FT_Get_Char_Index(face_, c); }
  // Origins at the unhinted advances from a start point, in pixels.
  std::vector<std::pair<int, int>> Advance(const std::u16string& text, uint32_t size64, int x, int y) {
    FT_Set_Char_Size(face_, size64, size64, 72, 72);
    std::vector<std::pair<int, int>> at;
    // The pen is kept in 64ths of a pixel and only the origins are rounded, so rounding errors do
    // not add up along the text. A pen of 1248, or 19.5 pixels, gives (1248 + 32) >> 6 = 20.
    int64_t pen = int64_t(x) * 64;
    for (char16_t c : text) {
      at.push_back({int((pen + 32) >> 6), y});
      FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_TARGET_MONO);
      // linearHoriAdvance is the unhinted advance in 16.16 pixels; dividing by 1024 brings it to
      // 64ths. An advance of 12.5 pixels is 819200, which becomes 800.
      pen += std::llround(double(face_->glyph->linearHoriAdvance) / 1024.0);
    }
    return at;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

constexpr int kWidth = 320, kHeight = 96;

// One text packet recorded and played back on a black plane (renderer 0)
// or another format; the page as rendered.
std::vector<uint8_t> RenderText(uintptr_t renderer, const Bytes& packet, uint32_t deviceRes, uint16_t planeRes,
                                int bandHeight = 24, const QZRECT* clip = nullptr, int16_t* answer = nullptr) {
  FakeDriver driver;
  PAGESTUFFtag page = MakePage(FormatOf(renderer), kWidth, kHeight, bandHeight, false);
  page.xResolution = page.yResolution = planeRes;
  {
    // The recording is closed and gone before playback begins; the two share only the driver and
    // the page description.
    Recording r(driver, page, renderer);
    EXPECT_EQ(r.Open(), 0);
    // The same resolution goes into both 16-bit halves: 300 becomes 0x012C012C.
    const uint32_t res = deviceRes | (deviceRes << 16);
    const int16_t a = RBNTTextOut(r.Handle(), &driver, 0, packet.data(), &res, u"printer", clip);
    // A refused packet does not stop the rendering, so a caller that cares about refusal must pass
    // answer and check it.
    if (answer) *answer = a;
    EXPECT_EQ(r.Close(), 0);
  }
  Playback p(driver, page, renderer, driver.lastOffset[2]);
  EXPECT_EQ(p.Open(), 0);
  return p.RenderPage();
}

// Unpacks a 1-bit page into one byte per pixel, the form Reference::Draw returns, so the two
// compare directly. A clear bit is black ink and becomes 1.
std::vector<uint8_t> BlackMask(const std::vector<uint8_t>& page) {
  const int rowBytes = QZBitmapWidthBytes(kWidth, 1);
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      mask[size_t(y) * kWidth + x] = ((page[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
  return mask;
}

int Count(const std::vector<uint8_t>& mask) { return int(std::count(mask.begin(), mask.end(), 1)); }

TEST(Text, GlyphsWhereFreeTypePutsThem) {
  Reference ref;
  const std::u16string text = u"Brevant gly";
  struct Case {
    const char* name;
    uint32_t deviceRes;
    uint16_t planeRes;
    int scale;  // plane pixels per device pixel, times 2
  };
  // The text is meant to land on the same plane pixels at each resolution, so size and positions
  // are scaled the opposite way. For 600 onto 300 the em is 40 device pixels and x = 34 is sent as
  // 68; for 300 onto 600 they are 10 and 17. Every x and y here is even, so the halving is exact.
  for (const Case c : {Case{"same resolution", 300, 300, 2}, Case{"600 dpi device onto 300", 600, 300, 1},
                       Case{"300 dpi device onto 600", 300, 600, 4}}) {
    // Explicit positions 24 plane pixels apart.
    kmhalf::TextRun run{u"DejaVu Sans", uint32_t(20 * 64 * 2 / c.scale), 0, 0, {}};
    std::vector<std::pair<int, int>> at;
    for (size_t i = 0; i < text.size(); ++i) {
      const int x = 10 + 24 * int(i), y = 40;
      run.glyphs.push_back({text[i], x * 2 / c.scale, y * 2 / c.scale});
      at.push_back({x, y});
    }
    const auto page = RenderText(0, TextPacket(run, 0, {0, 0, 0, 0}, 0, 0), c.deviceRes, c.planeRes);
    const auto expected = ref.Draw(text, 20 * 64, at, kWidth, kHeight);
    // Keeps two empty masks from passing as equal.
    EXPECT_GT(Count(expected), 300) << c.name;
    EXPECT_EQ(BlackMask(page), expected) << c.name;
  }
  // At the font's own advances.
  const auto page =
      RenderText(0, TextPacket(kmhalf::TextRunAt(u"", 24 * 64, text, 7, 60), 0, {}, 0, 0), 300, 300);
  EXPECT_EQ(BlackMask(page), ref.Draw(text, 24 * 64, ref.Advance(text, 24 * 64, 7, 60), kWidth, kHeight));
}

TEST(Text, GlyphIndicesAndEscapement) {
  Reference ref;
  const std::u16string text = u"Turn";
  // The copies are taken while the glyph list is still empty, so each run gets its own glyphs in
  // the loop.
  kmhalf::TextRun byCode{u"", 28 * 64, 0, 0, {}}, byIndex = byCode, turned = byCode;
  byIndex.flags = kmhalf::kTextGlyphIndices;
  // Escapement is in tenths of a degree: 900 is the 90 degrees passed to Draw below.
  turned.escapement = 900;
  std::vector<std::pair<int, int>> across, down;
  for (size_t i = 0; i < text.size(); ++i) {
    byCode.glyphs.push_back({text[i], 20 + 30 * int(i), 50});
    byIndex.glyphs.push_back({ref.Index(text[i]), 20 + 30 * int(i), 50});
    // The origins step right as well as up, off the line a 90-degree baseline would follow. The
    // glyph shapes turn, but each stays at the position given.
    turned.glyphs.push_back({text[i], 100 + 25 * int(i), 90 - 20 * int(i)});
    across.push_back({20 + 30 * int(i), 50});
    down.push_back({100 + 25 * int(i), 90 - 20 * int(i)});
  }
  const auto expected = ref.Draw(text, 28 * 64, across, kWidth, kHeight);
  EXPECT_EQ(BlackMask(RenderText(0, TextPacket(byCode, 0, {}, 0, 0), 300, 300)), expected);
  // The indices come from the same face that the empty face name selects, so this page must match
  // the one drawn by character code.
  EXPECT_EQ(BlackMask(RenderText(0, TextPacket(byIndex, 0, {}, 0, 0), 300, 300)), expected);
  const auto up = ref.Draw(text, 28 * 64, down, kWidth, kHeight, 90);
  EXPECT_GT(Count(up), 100);
  EXPECT_EQ(BlackMask(RenderText(0, TextPacket(turned, 0, {}, 0, 0), 300, 300)), up);
}

TEST(Text, BandsAndClipCutTheGlyphsAlone) {
  Reference ref;
  const std::u16string text = u"Clip";
  const Bytes packet = TextPacket(kmhalf::TextRunAt(u"DejaVu Sans", 40 * 64, text, 20, 70), 0, {}, 0, 0);
  const auto whole = RenderText(0, packet, 300, 300, kHeight);
  // The 96 rows do not divide evenly by 7: thirteen bands leave 5 rows over. Glyphs cut by band
  // edges must join up exactly as on the single-band page.
  EXPECT_EQ(RenderText(0, packet, 300, 300, 7), whole);
  // A face that is not installed falls back to the default.
  EXPECT_EQ(RenderText(0, TextPacket(kmhalf::TextRunAt(u"No Such Face", 40 * 64, text, 20, 70), 0, {}, 0, 0), 300,
                       300, kHeight),
            whole);
  // Right and bottom are exclusive, so columns 30 to 69 and rows 45 to 59 remain. With the bands
  // of 16 used below, the edge at row 48 runs through the clip.
  const QZRECT clip{30, 45, 70, 60};
  auto expected = ref.Draw(text, 40 * 64, ref.Advance(text, 40 * 64, 20, 70), kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) expected[size_t(y) * kWidth + x] = 0;
  EXPECT_GT(Count(expected), 50);
  EXPECT_EQ(BlackMask(RenderText(0, packet, 300, 300, 16, &clip)), expected);
}

TEST(Text, OpaqueBackgroundAndColoursPerPlane) {
  Reference ref;
  const std::u16string text = u"Op";
  const auto at = ref.Advance(text, 30 * 64, 40, 60);
  const auto mask = ref.Draw(text, 30 * 64, at, kWidth, kHeight);
  const kmhalf::Rect rect{30, 30, 120, 70};
  // Colour plane: blue text on green.
  const auto rgb = RenderText(15, TextPacket(kmhalf::TextRunAt(u"", 30 * 64, text, 40, 60), 1, rect, 0xFF0000,
                                             0x00FF00),
                              300, 300);
  // Palette plane: index 5 on index 9; a knock-out is white on white.
  const auto palette = RenderText(10, TextPacket(kmhalf::TextRunAt(u"", 30 * 64, text, 40, 60), 1, rect,
                                                 0x11000005, 0x11000009),
                                  300, 300);
  const int rgbRow = QZBitmapWidthBytes(kWidth, 8) * 3, palRow = QZBitmapWidthBytes(kWidth, 8);
  // Counted over the whole page and checked once, so a wrong colour gives one failure rather than
  // one for each pixel.
  int mismatches = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      const bool ink = mask[size_t(y) * kWidth + x];
      // Ink wins over the opaque rectangle, and the rectangle over white paper. The low byte is
      // red, so 0xFF0000 is blue.
      const uint32_t want = ink ? 0xFF0000 : inside ? 0x00FF00 : 0xFFFFFF;
      const uint8_t* line = rgb.data() + size_t(y) * rgbRow;
      // Each row holds its red, green and blue bytes as three consecutive stretches, each a third
      // of the row long.
      const uint32_t got = line[x] | line[rgbRow / 3 + x] << 8 | uint32_t(line[2 * rgbRow / 3 + x]) << 16;
      const uint8_t index = palette[size_t(y) * palRow + x];
      mismatches += got != want;
      // The palette plane holds the low byte of the colours, 5 and 9; untouched paper is 255.
      mismatches += index != (ink ? 5 : inside ? 9 : 255);
    }
  EXPECT_EQ(mismatches, 0);
}

TEST(Text, KnockOutClearsTheBlackPlaneUnderTheGlyphs) {
  Reference ref;
  const std::u16string text = u"KO";
  const auto mask = ref.Draw(text, 36 * 64, ref.Advance(text, 36 * 64, 30, 70), kWidth, kHeight);
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(0, kWidth, kHeight, 32, false);
  {
    Recording r(driver, page, 0);
    Object black = r.Solid(0);
    // The whole page is inked first, so white glyphs show only if they really clear black pixels
    // already recorded.
    ASSERT_EQ(r.Output(kOsRectangle, {{0, 0}, {kWidth, kHeight}}, nullptr, &black, MakeDrawMode(13)), 1);
    const uint32_t res = 300 | (300u << 16);
    const auto packet = TextPacket(kmhalf::TextRunAt(u"", 36 * 64, text, 30, 70), 0, {}, 0xFFFFFF, 0xFFFFFF);
    EXPECT_EQ(RBNTTextOut(r.Handle(), &driver, 0, packet.data(), &res, u"p", nullptr), 1);
    ASSERT_EQ(r.Close(), 0);
  }
  Playback p(driver, page, 0, driver.lastOffset[2]);
  ASSERT_EQ(p.Open(), 0);
  std::vector<uint8_t> inked = BlackMask(p.RenderPage());
  // BlackMask marks ink, but here the glyphs are the places without it, so the mask is inverted
  // before comparing.
  for (uint8_t& v : inked) v = uint8_t(1 - v);  // the white (cleared) pixels
  EXPECT_GT(Count(mask), 100);
  EXPECT_EQ(inked, mask);
}

TEST(Text, MalformedPacketsAreRefused) {
  Bytes packet = TextPacket(kmhalf::TextRunAt(u"", 20 * 64, u"Hi", 10, 40), 0, {}, 0, 0);
  // Neither 0 nor 1, so an answer that was never written cannot pass the first check.
  int16_t answer = -1;
  RenderText(0, packet, 300, 300, 24, nullptr, &answer);
  EXPECT_EQ(answer, 1);
  // The fixed part's length leaves out the last glyph.
  Bytes truncated = packet;
  // The packet is 104 + 20 + 2 * 12 = 148 bytes, so the length fits in its low byte and 147 can be
  // written there alone.
  truncated[4] = uint8_t(packet.size() - 1);
  RenderText(0, truncated, 300, 300, 24, nullptr, &answer);
  EXPECT_EQ(answer, 0);
  Bytes noMagic = packet;
  // Offset 104 is the first byte after the fixed part, where the run's magic begins.
  noMagic[104] = 0;
  RenderText(0, noMagic, 300, 300, 24, nullptr, &answer);
  EXPECT_EQ(answer, 0);
  // A device resolution of 0 cannot be scaled from.
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(0, kWidth, kHeight, 24, false);
  Recording r(driver, page, 0);
  const uint32_t zero = 0;
  EXPECT_EQ(RBNTTextOut(r.Handle(), &driver, 0, packet.data(), &zero, u"p", nullptr), 0);
  EXPECT_EQ(RBNTTextOut(r.Handle(), &driver, 0, nullptr, &zero, u"p", nullptr), 0);
}

}  // namespace
