// The drawing calls a small description becomes, through the driver's
// packet receiver and drawing-call mapping with a recording device layer.
#include <gtest/gtest.h>

#include <algorithm>

#include "image_files.h"
#include "kmhalf_text.h"
#include "job_player.h"
#include "recording.h"

namespace brvprint {
namespace {

using Unit = Length::Unit;

Length Px(double v) { return {v, Unit::Pixel}; }
PointSpec At(double x, double y) { return {Px(x), Px(y)}; }

Item Make(Shape s, int line) { return Item{std::move(s), {"t.brp", line}}; }

const PageGeometry kPage{300, 300, 2400, 3000};

TEST(Player, APageIsPlayedTwiceBetweenThreeNextBands) {
  const std::string folder = brvprint_test::TempFolder();
  // 400 x 300 pixels: 1200 bytes a row, 218 rows a band, so two bands.
  brvprint_test::WriteFile(folder + "/grey.ppm", "P5\n400 300\n255\n" + std::string(400 * 300, '\x80'));

  Page page;
  page.items.push_back(Make(RectItem{At(10, 20), Px(100), Px(50), FillSpec{0xFF0000, {}}, {}}, 1));
  page.items.push_back(Make(LineItem{{At(0, 0), At(100, 0)}, PenSpec{0x0000FF, {}, LineStyle::Solid}}, 2));
  page.items.push_back(Make(LineItem{{At(0, 0), At(100, 0)}, PenSpec{0, Px(8), LineStyle::Solid}}, 3));
  page.items.push_back(
      Make(PolygonItem{{At(0, 0), At(50, 0), At(0, 50)}, FillSpec{0x00FF00, uint8_t(4)}, PenSpec{}, true}, 4));
  page.items.push_back(Make(TextItem{At(100, 200), "Hi", "DejaVu Sans", 12, 0, std::nullopt, 0}, 5));
  page.items.push_back(Make(ImageItem{folder + "/grey.ppm", At(0, 0), Px(800), Px(600)}, 6));

  ddi_test::Job job;
  JobPlayer player(job);
  ASSERT_TRUE(player.StartDoc(kmhalf::Bytes(1312, 0), false));
  std::vector<PageProgress> seen;
  ASSERT_TRUE(player.PlayPage(page, kPage, [&](const PageProgress& p) { seen.push_back(p); })) << player.Error();
  EXPECT_EQ(player.RefusedDrawings(), 0u);

  const std::vector<std::string> shapes = {
      "Realize 2",  "Output 6 2 brush",  "Free -2",                    // filled rectangle: BitBlt
      "Realize 1",  "Output 18 2 pen",   "Free -1",                    // cosmetic line: LineTo
      "Realize 2",  "Output 20 5 brush", "Free -2",                    // wide line: its outline, winding fill
      "Realize 1",  "Realize 2",         "Output 20 4 pen brush", "Free -1", "Free -2",  // hatched, outlined
      "TextOut",
  };
  // The prescan sees the image as a one-pixel stand-in over its rectangle,
  // the recording pass in bands of rows.
  std::vector<std::string> twice = shapes;
  twice.push_back("Stretch 0,0,800,600 from 0,0,1,1 rop cc0020 bpp 24 comp 0 colors 0 extra 0");
  twice.insert(twice.end(), shapes.begin(), shapes.end());
  twice.push_back("Stretch 0,0,800,436 from 0,0,400,218 rop cc0020 bpp 24 comp 0 colors 0 extra 0");
  twice.push_back("Stretch 0,436,800,164 from 0,0,400,82 rop cc0020 bpp 24 comp 0 colors 0 extra 0");
  EXPECT_EQ(job.device.calls, twice);
  EXPECT_EQ(job.seams.calls, (std::vector<std::string>{"JobStart", "StartPage", "NextBand", "NextBand", "NextBand"}));
  // Each item once a pass, and in the recording pass the image's two bands.
  ASSERT_EQ(seen.size(), 14u);
  EXPECT_EQ(seen[0].pass, 1);
  EXPECT_EQ(seen[11].pass, 2);
  EXPECT_EQ(seen[11].item, 5u);
  EXPECT_LT(seen[11].bytesSent, seen[12].bytesSent);
  EXPECT_EQ(seen[13].item, 6u);
  EXPECT_EQ(seen[13].bytesSent + 4, player.BytesSent());  // and the NEXTBAND that ends the page
}

// Keeps every piece.
struct Pieces : kmhalf::PieceSink {
  std::vector<kmhalf::Bytes> pieces;
  uint32_t Write(const uint8_t* data, uint32_t size) override {
    pieces.emplace_back(data, data + size);
    return size;
  }
  const kmhalf::Bytes* First(uint32_t header) const {
    for (const auto& p : pieces)
      if (p.size() >= 4 && (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) == header) return &p;
    return nullptr;
  }
};

TEST(Player, ColoursSizesAndTextInThePackets) {
  Page page;
  page.items.push_back(Make(RectItem{At(10, 20), Px(100), Px(50), FillSpec{0xFF8000, {}}, {}}, 1));
  page.items.push_back(
      Make(TextItem{{{1, Unit::Inch}, {2, Unit::Inch}}, "Ab", "DejaVu Sans", 12, 0x0000FF, 0xFFFF00, 0}, 2));
  Pieces sink;
  JobPlayer player(sink);
  ASSERT_TRUE(player.PlayPage(page, kPage));
  // StartPage, 3 NEXTBANDs, and twice a BitBlt and a TextOut of one piece each.
  ASSERT_EQ(sink.pieces.size(), 8u);
  const kmhalf::Bytes* blt = sink.First(0x80000001);
  ASSERT_TRUE(blt);
  ASSERT_EQ(blt->size(), 88u);
  // Target rectangle and the solid brush in 0x00BBGGRR, pattern copy.
  const kmhalf::Bytes target = {1, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 110, 0, 0, 0, 70, 0, 0, 0};
  EXPECT_EQ(kmhalf::Bytes(blt->begin() + 16, blt->begin() + 36), target);
  const kmhalf::Bytes brush = {1, 0, 0, 0, 0xFF, 0x80, 0x00, 0};
  EXPECT_EQ(kmhalf::Bytes(blt->begin() + 60, blt->begin() + 68), brush);
  EXPECT_EQ((*blt)[80], 0xF0);
  EXPECT_EQ((*blt)[81], 0xF0);

  const kmhalf::Bytes* text = sink.First(0x80200000);
  ASSERT_TRUE(text);
  auto view = kmhalf::DecodeTextPacket(text->data(), text->size());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->opaque, 1u);
  EXPECT_EQ(view->foreground, 0xFF0000u);
  EXPECT_EQ(view->background, 0x00FFFFu);
  EXPECT_EQ(view->run.face, u"DejaVu Sans");
  EXPECT_EQ(view->run.emHeight64, 50u * 64);  // 12 points at 300 dpi
  ASSERT_EQ(view->run.glyphs.size(), 2u);
  EXPECT_EQ(view->run.glyphs[0].code, uint32_t('A'));
  EXPECT_EQ(view->run.glyphs[0].x, 300);
  EXPECT_EQ(view->run.glyphs[0].y, 600);
  // The box holds the glyphs: an em above the baseline.
  EXPECT_LE(view->left, 300);
  EXPECT_LE(view->top, 550);
  EXPECT_GE(view->bottom, 600);
  EXPECT_GE(view->right, 300 + 50);
}

TEST(Player, ShapesFarOffThePageAndEmptyTextAreHarmless) {
  const Length far{1e300, Unit::Inch};
  Page page;
  page.items.push_back(Make(RectItem{{far, far}, far, far, FillSpec{0, {}}, PenSpec{0, far, LineStyle::Dash}}, 1));
  page.items.push_back(Make(LineItem{{At(0, 0), {far, far}}, PenSpec{0, Px(4), LineStyle::Dot}}, 2));
  page.items.push_back(Make(TextItem{{far, far}, "far", "", 12, 0, std::nullopt, 45}, 3));
  page.items.push_back(Make(TextItem{At(0, 0), "", "", 12, 0, std::nullopt, 0}, 4));
  ddi_test::Job job;
  JobPlayer player(job);
  ASSERT_TRUE(player.PlayPage(page, kPage)) << player.Error();
  EXPECT_EQ(std::count(job.device.calls.begin(), job.device.calls.end(), "TextOut"), 2);  // once a pass
}

TEST(Player, ImageBandsGoBottomUpInTheDeviceLayersByteOrder) {
  const std::string folder = brvprint_test::TempFolder();
  // One column: a red row over a blue one.
  brvprint_test::WriteFile(folder + "/two.ppm", std::string("P6 1 2 255\n") + std::string("\xFF\x00\x00\x00\x00\xFF", 6));
  Page page;
  page.items.push_back(Make(ImageItem{folder + "/two.ppm", At(0, 0), Px(10), Px(20)}, 1));
  Pieces sink;
  JobPlayer player(sink);
  ASSERT_TRUE(player.PlayPage(page, kPage)) << player.Error();
  // The recording pass's surface: the last surface header and its bits.
  size_t header = 0;
  for (size_t i = 0; i < sink.pieces.size(); ++i)
    if ((sink.pieces[i][0] & 0x80) && sink.pieces[i].size() == 48) header = i;
  ASSERT_GT(header, 0u);
  const kmhalf::Bytes& h = sink.pieces[header];
  EXPECT_EQ(h[8], 2);                                  // height
  EXPECT_EQ(h[16], 4);                                 // stride
  EXPECT_EQ(h[24], 5);                                 // 24 bits
  EXPECT_EQ(h[28] | h[29] << 8, 0);                    // bottom-up
  EXPECT_EQ(sink.pieces[header + 1], (kmhalf::Bytes{0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));  // blue, then red, as B G R
}

TEST(Player, ARefusedPagePacketEndsThePlayAndAnImageErrorNamesItsLine) {
  struct No : kmhalf::PieceSink {
    uint32_t Write(const uint8_t*, uint32_t) override { return 0; }
  } no;
  JobPlayer refused(no);
  EXPECT_FALSE(refused.PlayPage(Page{}, kPage));
  EXPECT_EQ(refused.Error(), "the driver refused the StartPage packet");

  const std::string folder = brvprint_test::TempFolder();
  brvprint_test::WriteFile(folder + "/gone.ppm", "P6 2 2 255\n" + std::string(12, 'x'));
  Page page;
  page.items.push_back(Make(ImageItem{folder + "/gone.ppm", At(0, 0), Px(10), Px(10)}, 7));
  Pieces sink;
  JobPlayer player(sink);
  brvprint_test::WriteFile(folder + "/gone.ppm", "P6 2 2 255\n");  // cut after the check
  EXPECT_FALSE(player.PlayPage(page, kPage));
  EXPECT_EQ(player.Error().substr(0, 10), "t.brp:7: " + folder.substr(0, 1));
  EXPECT_NE(player.Error().find("file ends early"), std::string::npos) << player.Error();
}

}  // namespace
}  // namespace brvprint
