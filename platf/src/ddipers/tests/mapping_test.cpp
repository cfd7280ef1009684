// Drawing packets from the producer through the hooks into the recording
// device layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <bitmapobj.h>
#include <cslist.h>
#include <csmemblk.h>

#include "ddi_brush.h"
#include "ddi_lines.h"
#include "ddi_packet_format.h"
#include "recording.h"

using kmhalf::Bytes;
using kmhalf::Rect;
using kmhalf::Point;

namespace {

// Each test begins with a document already started on a DEVMODE of zeros. Packets go through the
// write hook, and the device layer notes each call as text, with the points, modes and logical
// objects in lists beside it.
class Mapping : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kmhalf::StartDocPacket(Bytes(1312, 0), 0).Send(job)); }
  std::vector<std::string>& calls() { return job.device.calls; }
  ddi_test::Job job;
};

// Reads by bytes because the colour of a logical brush starts at offset 2, where a 32-bit read
// would not be aligned.
uint32_t Logical32(const std::vector<uint8_t>& b, size_t at) { return ddi::Le32(b.data() + at); }

TEST_F(Mapping, BitBltBlackWithoutBrushDrawsSolidBlackRectangles) {
  kmhalf::BitBltCall c;
  c.clip = std::vector<Rect>{{0, 0, 5, 5}, {10, 10, 20, 20}};
  c.target = Rect{1, 2, 30, 40};
  // Black needs no brush, so none is given, and the driver supplies a solid black one. It is
  // realised once, used for each clip rectangle in turn, and freed once.
  c.rop4 = 0x0000;
  EXPECT_TRUE(kmhalf::BitBltPacket(c).Send(job));
  ASSERT_EQ(calls(), (std::vector<std::string>{"Realize 2", "Output 6 2 brush clip 0,0,5,5",
                                               "Output 6 2 brush clip 10,10,20,20", "Free -2"}));
  EXPECT_EQ(job.device.modes[0].Rop2, 13);
  EXPECT_EQ(job.device.logical[0][0], 0);        // solid style
  EXPECT_EQ(Logical32(job.device.logical[0], 2), 0u);  // black
  EXPECT_EQ(job.device.points[0][1].y, 40);
}

TEST_F(Mapping, BitBltPatternOverUnchangedBackgroundIsTransparent) {
  kmhalf::BitBltCall c;
  c.target = Rect{0, 0, 8, 8};
  c.brush = {1, 0x123456};
  // The low byte is for the foreground, F0, which copies the pattern; the high byte is for the
  // background, AA, which leaves the page as it is. Together they give the copying pen mode 13
  // with a transparent background, 1.
  c.rop4 = 0xAAF0;
  EXPECT_TRUE(kmhalf::BitBltPacket(c).Send(job));
  ASSERT_EQ(job.device.modes.size(), 1u);
  EXPECT_EQ(job.device.modes[0].Rop2, 13);
  EXPECT_EQ(job.device.modes[0].bkMode, 1);
  EXPECT_EQ(Logical32(job.device.logical[0], 2), 0x123456u);
  // CC copies a source, and this call has none, so the packet is refused.
  c.rop4 = 0xCCCC;  // needs a source
  EXPECT_FALSE(kmhalf::BitBltPacket(c).Send(job));
}

TEST_F(Mapping, BrushReferencesNameRealisedBrushesByPosition) {
  // Realises three brushes, which then stand at positions 0, 1 and 2 of the job's list.
  for (uint32_t hatch : {1u, 2u, 3u}) {
    kmhalf::RealizeBrushCall b;
    b.hatch = hatch;
    b.foreground = 0xFF;
    EXPECT_TRUE(kmhalf::RealizeBrushPacket(b).Send(job));
  }
  kmhalf::BitBltCall c;
  c.target = Rect{0, 0, 8, 8};
  c.rop4 = 0xF0F0;
  // Kind 4 refers to a realised brush by its position. Position 3 is one past the end, so the
  // packet is refused before anything reaches the device; position 2 finds the third brush, with
  // hatch 3.
  c.brush = {4, 3};
  EXPECT_FALSE(kmhalf::BitBltPacket(c).Send(job));
  EXPECT_TRUE(calls().empty());
  c.brush = {4, 2};
  EXPECT_TRUE(kmhalf::BitBltPacket(c).Send(job));
  ASSERT_EQ(job.device.logical.size(), 1u);
  EXPECT_EQ(job.device.logical[0][0], 2);  // hatched
  EXPECT_EQ(job.device.logical[0][6], 3);  // hatch 3
  DrvSplEndDoc(job.dc());
  // The positions hold for one document only: its end frees the list and clears the pointer.
  EXPECT_EQ(job.jb()->brushList, nullptr);
}

kmhalf::Surface Image(int width, int height) {
  kmhalf::Surface s;
  s.width = width;
  s.height = height;
  // Lines are padded to a multiple of four bytes at one byte a pixel, so a width of 10 would take
  // 12.
  s.stride = 4 * ((width + 3) / 4);
  s.format = 3;
  s.colors = {0x000000, 0xFFFFFF};
  s.bits = Bytes(size_t(s.stride) * height, 1);
  return s;
}

TEST_F(Mapping, ImageBlocksCountSourceLinesFromTheBottom) {
  kmhalf::Surface image = Image(64, 200);
  kmhalf::BitBltCall c;
  c.source = &image;
  c.target = Rect{0, 0, 40, 50};
  c.sourcePoint = Point{10, 20};
  c.extra = 7;
  EXPECT_TRUE(kmhalf::BitBltPacket(c).Send(job));
  ASSERT_EQ(calls().size(), 1u);
  // The source row is counted from the bottom: 200 lines less 20 above the part less its 50 gives
  // 130. The column stays 10.
  EXPECT_EQ(calls()[0], "Stretch 0,0,40,50 from 10,130,40,50 rop cc0020 bpp 8 comp 0 colors 2 extra 7");
  calls().clear();
  // Far-out arguments: the target's part within reach, from the source under
  // it (rows far from the image, which the device layer then cuts).
  c.target = Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  c.sourcePoint = Point{INT32_MIN, INT32_MAX};
  EXPECT_TRUE(kmhalf::BitBltPacket(c).Send(job));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], "Stretch 0,0,32767,32767 from 0,-32768,32767,32767 rop cc0020 bpp 8 comp 0 colors 2 extra 7");
  calls().clear();
  kmhalf::Surface small = Image(200, 100);
  kmhalf::CopyBitsCall cb;
  cb.source = &small;
  // Exactly the source's size, so the whole image goes out and the row from the bottom is 100 - 0
  // - 100 = 0.
  cb.target = Rect{100, 100, 300, 200};
  cb.sourcePoint = Point{0, 0};
  EXPECT_TRUE(kmhalf::CopyBitsPacket(cb).Send(job));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], "Stretch 100,100,200,100 from 0,0,200,100 rop cc0020 bpp 8 comp 0 colors 2 extra 0");
  calls().clear();
  kmhalf::StretchBltCall sb;
  // Without a source there is nothing to draw, yet the packet is accepted.
  sb.target = Rect{0, 0, 1, 1};
  EXPECT_TRUE(kmhalf::StretchBltPacket(sb).Send(job));
  EXPECT_TRUE(calls().empty());
}

// A target beyond 16 bits reaches the device as the whole source pixels
// over its part within reach (here the 16-bit square's positive half, as
// no page is set up), their edges where the whole target puts them, within
// one device call's width; a target that fits goes as it is, and one wholly
// out of reach not at all.
TEST_F(Mapping, ImagesBeyondSixteenBitsAreCutToThePixelsWithinReach) {
  kmhalf::Surface image = Image(100, 10);
  // The first case in full: 240,000 device pixels over 100 source pixels put device pixel 0 at
  // source pixel 50. Thirteen whole pixels end at 31,200, and a fourteenth would reach 33,600,
  // past 32,767. In the third, rows 5 to 7 from the top become row 2 from the bottom, 10 - 5 - 3.
  const struct {
    Rect target;
    const char* sent;  // null: nothing
  } cases[] = {
      // 2,400 device pixels a source pixel: pixels 50 to 62 end at 31,200.
      {{-120000, 0, 120000, 10}, "Stretch 0,0,31200,10 from 50,0,13,10"},
      // 410 a pixel: pixel 2 starts at -180, and one call reaches 32,587.
      {{-1000, 0, 40000, 10}, "Stretch -180,0,32390,10 from 2,0,79,10"},
      // Down the page: rows 5 to 7 of 10,000 each, counted from the bottom.
      {{0, -50000, 100, 50000}, "Stretch 0,0,100,30000 from 0,2,100,3"},
      {{-100, 0, 200, 10}, "Stretch -100,0,300,10 from 0,0,100,10"},
      {{-200000, 0, -100000, 10}, nullptr},
      {{0, 40000, 100, 140000}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent ? c.sent : "nothing");
    calls().clear();
    kmhalf::StretchBltCall sb;
    sb.source = &image;
    sb.target = c.target;
    sb.sourceRect = Rect{0, 0, 100, 10};
    // A target wholly out of reach is a success with nothing drawn, not a failure.
    EXPECT_TRUE(kmhalf::StretchBltPacket(sb).Send(job));
    if (!c.sent) {
      EXPECT_TRUE(calls().empty());
      continue;
    }
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0], std::string(c.sent) + " rop cc0020 bpp 8 comp 0 colors 2 extra 0");
  }
}

// Three entries cannot alternate dash and gap when repeated, so they are written twice, each times
// five: 2, 1, 3 becomes 10, 5, 15, 10, 5, 15, in all 60. Flag 4 puts a dash of no length in front,
// so the pattern opens with a gap, and a 0 at the end keeps the count even at eight.
TEST(PenStyle, OddEntriesRepeatAndAStartGapAddsTwoZeros) {
  CSMemCollection pool;
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> want;
  } cases[] = {{0, {10, 5, 15, 10, 5, 15}}, {4, {0, 10, 5, 15, 10, 5, 15, 0}}};
  for (const Case& c : cases) {
    Bytes la = kmhalf::LineAttrsSubBlock({c.flags, {2, 1, 3}});
    _tagQZPENSTYLE* style = GetPenStyleFromLineAttributes(la.data(), &pool);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->totalLength, 60);
    EXPECT_EQ(std::vector<uint32_t>(style->lengths, style->lengths + style->entries), c.want);
    // The style was allocated from the pool passed in, so it goes back to that pool.
    pool.DeleteBlockPtr(reinterpret_cast<unsigned char*>(style));
  }
  // Attributes without entries mean a solid line, answered with null and not with an empty style.
  EXPECT_EQ(GetPenStyleFromLineAttributes(kmhalf::LineAttrsSubBlock({0, {}}).data(), &pool), nullptr);
  DRAWMODE mode{};
  // The low byte is the foreground mix, 0D, which is 13. The high byte decides the background: 0B
  // draws nothing there and gives transparent, 1, while 0D gives opaque, 2.
  GetRop2AndBKModeFromMix(0x0B0D, &mode);
  EXPECT_EQ(mode.Rop2, 13);
  EXPECT_EQ(mode.bkMode, 1);
  GetRop2AndBKModeFromMix(0x0D0D, &mode);
  EXPECT_EQ(mode.bkMode, 2);
}

TEST_F(Mapping, PathsLinesPaintAndText) {
  kmhalf::PathCall p;
  // Coordinates are in 28.4, so 160 is 10 pixels. The two segments share a point, which makes the
  // three points counted in the calls below.
  p.path = std::vector<kmhalf::LineRecord>{{{0, 0}, {160, 0}, {}}, {{160, 0}, {160, 160}, {}}};
  p.pen = {1, 0xFF};
  p.fill = {1, 0x00FF00};
  p.attrs = kmhalf::LineAttrs{0, {2, 1, 3}};
  p.mix = 0x0B0D;
  EXPECT_TRUE(kmhalf::StrokeAndFillPathPacket(p).Send(job));
  EXPECT_EQ(calls(), (std::vector<std::string>{"Realize 1", "Realize 2", "Output 22 3 brush style", "Output 22 3 pen style",
                                               "Free -1", "Free -2"}));
  EXPECT_EQ(job.device.penStyles[0][0], 60u);
  // The fill goes out first and opaque; only the outline takes its background mode from the mix.
  EXPECT_EQ(job.device.modes[0].bkMode, 2);
  EXPECT_EQ(job.device.modes[1].bkMode, 1);
  calls().clear();
  // Changes the fill's output code from 22 to 20.
  p.fillOptions = 2;
  EXPECT_TRUE(kmhalf::FillPathPacket(p).Send(job));
  EXPECT_EQ(calls(), (std::vector<std::string>{"Realize 2", "Output 20 3 brush", "Free -2"}));
  calls().clear();
  EXPECT_TRUE(kmhalf::StrokePathPacket(p).Send(job));
  EXPECT_EQ(calls(), (std::vector<std::string>{"Realize 1", "Output 22 3 pen style", "Free -1"}));
  calls().clear();
  // The end at 70,000 does not fit in 16 bits; the line still goes out in a single call, with
  // three points.
  EXPECT_TRUE(kmhalf::LineToPacket(std::nullopt, {1, 0}, {0, 0}, {70000, 0}, std::nullopt, 0x0D0D).Send(job));
  EXPECT_EQ(calls(), (std::vector<std::string>{"Realize 1", "Output 18 3 pen", "Free -1"}));
  calls().clear();
  // The clip rectangles are the area to paint, so with none given the packet is accepted and
  // nothing is drawn. With one, the rectangle itself is the shape and no clip goes along.
  EXPECT_TRUE(kmhalf::PaintPacket(std::nullopt, {1, 0}, std::nullopt, 0x0D0D).Send(job));
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(kmhalf::PaintPacket(std::vector<Rect>{{1, 2, 3, 4}}, {1, 0}, std::nullopt, 0x0D0D).Send(job));
  EXPECT_EQ(calls(), (std::vector<std::string>{"Realize 2", "Output 6 2 brush", "Free -2"}));
  calls().clear();
  kmhalf::TextOutCall t;
  t.clip = std::vector<Rect>{{0, 0, 1, 1}, {2, 2, 3, 3}};
  t.bandEngineBytes = Bytes(40, 0x20);
  EXPECT_TRUE(kmhalf::TextOutPacket(t).Send(job));
  EXPECT_EQ(calls(), std::vector<std::string>{"TextOut clip 2"});
}

// A rectangle from (100, 200) to (1100, 2200) traced clockwise with 50,000
// points (12,500 a side), in 28.4.
std::vector<kmhalf::LineRecord> DenseRectangle() {
  std::vector<Point> corners;
  // Each side leaves out its far corner, which the next side starts with. Dividing last gives
  // whole pixels, so about 12 points in a row fall on the same one and the path holds many
  // segments of no length.
  for (int i = 0; i < 12500; ++i) corners.push_back({16 * (100 + i * 1000 / 12500), 16 * 200});
  for (int i = 0; i < 12500; ++i) corners.push_back({16 * 1100, 16 * (200 + i * 2000 / 12500)});
  for (int i = 0; i < 12500; ++i) corners.push_back({16 * (1100 - i * 1000 / 12500), 16 * 2200});
  for (int i = 0; i < 12500; ++i) corners.push_back({16 * 100, 16 * (2200 - i * 2000 / 12500)});
  std::vector<kmhalf::LineRecord> path;
  // The remainder leads the last segment back to the first point and so closes the outline.
  for (size_t i = 0; i < corners.size(); ++i) path.push_back({corners[i], corners[(i + 1) % corners.size()], {}});
  return path;
}

TEST_F(Mapping, PolygonsOfMorePointsThanADeviceCallCarriesGoInPieces) {
  kmhalf::PathCall p;
  p.path = DenseRectangle();
  p.fill = {1, 0x00FF00};
  p.clip = std::vector<Rect>{{0, 0, 5000, 5000}};
  ASSERT_TRUE(kmhalf::FillPathPacket(p).Send(job));
  // Bands of rows one after the other, each through its own clip rectangle
  // and with every point it needs: the rectangle's rows, all of them once.
  ASSERT_GE(calls().size(), 4u);
  EXPECT_EQ(calls().front(), "Realize 2");
  EXPECT_EQ(calls().back(), "Free -2");
  int nextRow = 200;
  // The first and last calls realise and free the brush, so the outputs lie between them, and
  // output i has its points at i - 1.
  for (size_t i = 1; i + 1 < calls().size(); ++i) {
    const std::vector<QZPOINT>& pts = job.device.points[i - 1];
    EXPECT_LE(pts.size(), 32767u);
    int top = 0, bottom = 0, left = 0, right = 0;
    ASSERT_EQ(std::sscanf(calls()[i].c_str(), "Output 22 %*d brush clip %d,%d,%d,%d", &left, &top, &right, &bottom), 4)
        << calls()[i];
    // Each band starts at the row where the one before ended, so no row is painted twice or left
    // out.
    EXPECT_EQ(top, nextRow);
    EXPECT_EQ(left, 100);
    // Right and bottom edges of a clip are exclusive: one past the outline's 1100 here, and one
    // past its 2200 at the end.
    EXPECT_EQ(right, 1101);
    nextRow = bottom;
  }
  EXPECT_EQ(nextRow, 2201);

  // The outline as polylines, each from where the one before ended, the last
  // one back at the start.
  calls().clear();
  job.device.points.clear();
  p.pen = {1, 0};
  p.clip.reset();
  ASSERT_TRUE(kmhalf::StrokePathPacket(p).Send(job));
  size_t segments = 0;
  for (size_t i = 0; i < job.device.points.size(); ++i) {
    const std::vector<QZPOINT>& pts = job.device.points[i];
    EXPECT_EQ(calls()[i + 1].substr(0, 10), "Output 18 ");
    EXPECT_LE(pts.size(), 32767u);
    // The first polyline starts at the path's own start, each later one at the last point of its
    // predecessor, so the outline has no breaks.
    const QZPOINT start = i ? job.device.points[i - 1].back() : QZPOINT{100, 200};
    EXPECT_EQ(pts.front().x, start.x);
    EXPECT_EQ(pts.front().y, start.y);
    // The joint is sent twice but is no segment, hence one less than the points. The sum of 50,000
    // shows that none was lost, not even those of no length.
    segments += pts.size() - 1;
  }
  EXPECT_EQ(segments, 50000u);
  EXPECT_EQ(job.device.points.back().back().x, 100);
  EXPECT_EQ(job.device.points.back().back().y, 200);
}

TEST_F(Mapping, AnAnnouncedLineAttributeBlockMustBeThere) {
  kmhalf::PathCall p;
  p.path = std::vector<kmhalf::LineRecord>{{{0, 0}, {160, 0}, {}}};
  p.attrs = kmhalf::LineAttrs{0, {1}};
  auto pieces = kmhalf::StrokePathPacket(p).Pieces();
  pieces.erase(pieces.begin() + 1);  // the line attributes
  // Marks what is now the last piece as the end, so the packet is complete in form and lacks only
  // the block it announced.
  ddi::Put32(pieces.back().data(), ddi::Le32(pieces.back().data()) | ddi::kLastPiece);
  EXPECT_FALSE(job.SendPieces(pieces).back());
  // The refusal shows only in the answer to the write; nothing is reported as an error.
  EXPECT_TRUE(job.seams.errors.empty());
}

TEST_F(Mapping, OneBitPatternBrushTakesItsColoursFromTheTableAndFlips) {
  kmhalf::Surface pattern;
  pattern.width = 8;
  pattern.height = 8;
  pattern.stride = 4;
  pattern.format = 1;
  pattern.colors = {0x0000FF, 0xFFFFFF};
  // Line i holds i + 1 in its first byte and three more to fill the stride of four, so each line
  // can be told from the others.
  for (int i = 0; i < 8; ++i) pattern.bits.insert(pattern.bits.end(), {uint8_t(i + 1), 0, 0, 0});
  kmhalf::RealizeBrushCall b;
  b.hatch = 6;
  b.foreground = 0x111111;
  b.background = 0x222222;
  b.pattern = &pattern;
  ASSERT_TRUE(kmhalf::RealizeBrushPacket(b).Send(job));
  CSListIterator at(*job.jb()->brushList);
  auto* brush = static_cast<OURBRUSHOBJ*>(job.jb()->brushList->Peek(at[0]));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->kind, kBrushKindPattern);
  // The table's two colours win over the brush's own 0x111111 and 0x222222.
  EXPECT_EQ(brush->foreground, 0x0000FFu);
  EXPECT_EQ(brush->background, 0xFFFFFFu);
  BITMAP_OBJ* bitmap = GetNTBrushBitmap(job.dc(), brush);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->GotoScan(0), 0);
  EXPECT_EQ(bitmap->GetScanlinePtr(0)[0], 8);  // the pattern's last line
  // The caller owns the bitmap it is given.
  delete bitmap;
  // A pen from a pattern brush is black.
  kmhalf::PathCall p;
  p.path = std::vector<kmhalf::LineRecord>{{{0, 0}, {160, 0}, {}}};
  p.pen = {4, 0};
  EXPECT_TRUE(kmhalf::StrokePathPacket(p).Send(job));
  ASSERT_EQ(job.device.logical.size(), 1u);
  // The colour of a logical pen is at offset 12, unlike a brush's at 2.
  EXPECT_EQ(Logical32(job.device.logical[0], 12), 0u);
}

}  // namespace
