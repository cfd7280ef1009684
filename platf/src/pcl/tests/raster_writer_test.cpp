/*
 * Drives pcl::RasterWriter row by row into an in-memory sink and checks what comes out, either as
 * exact escape sequences or by decoding the stream back into rows and planes. The fixture builds a
 * writer from option words, then a test sets a raster format, sends rows and ends the raster where
 * it wants to decode. The sink, page settings and black areas belong to the fixture and outlive
 * each writer, so page and area changes must come before Make, and a test that builds several
 * writers clears the sink itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <csmemblk.h>

#include "pcl/raster_compression.h"
#include "pcl/raster_writer.h"
#include "stream_fixture.h"

namespace {

using pcl::RasterFormat;
using pcltest::M;
using Row = std::vector<uint8_t>;

// Bits of option word 2, one for each compression method; with none of them set, SetGraphicsMode
// fails with kNoCompressionMethod.
constexpr uint32_t kMethod9 = 0x10, kMethod3 = 0x08, kMethod2 = 0x04, kMethod0 = 0x01;
// Last-plane index of a blank row. BeginRasterRow may replace it when it wants the row sent after
// all; if it stays -1, a loop from plane 0 to last sends nothing.
constexpr int kBlank = -1;

// Plane 0 is black with its own vertical resolution and always depth 1; colourDepth applies to
// planes 1 to 3 only.
RasterFormat Kcmy(uint16_t blackY = 300, uint32_t colourDepth = 1) {
  RasterFormat f;
  f.count = 4;
  f.components[0] = {300, blackY, 1};
  for (int i = 1; i < 4; ++i) f.components[i] = {300, 300, colourDepth};
  return f;
}

// Answers with the first area starting at or after the row asked for, so the list must be in
// ascending order. With {3, 6} and {20, 24}, start 0 gives the first, start 6 the second and start
// 25 gives kNoArea for both ends.
struct FakeAreas : pcl::BlackAreaSource {
  bool IsColorOnPage() override { return true; }
  void GetNextKArea(uint16_t start, uint16_t* first, uint16_t* last) override {
    for (auto [a, b] : areas)
      if (a >= start) {
        *first = a;
        *last = b;
        return;
      }
    *first = *last = pcl::kNoArea;
  }
  std::vector<std::pair<uint16_t, uint16_t>> areas;
};

struct RasterTest : ::testing::Test {
  void SetUp() override { pcltest::FillMarkerTable(table); }
  // Option words as the first model has them unless a test changes them.
  void Make(uint32_t word2 = kMethod9, uint32_t word3 = 0x37, uint32_t word4 = 0x41) {
    uint32_t words[6] = {0x08, 0, word2, word3, word4, 0};
    writer = std::make_unique<pcl::RasterWriter>(sink, table, words, pool);
    ASSERT_EQ(writer->AllocateCaches(), 0);
    // The writer gets a null area source when the list is empty, which is why tests fill areas
    // before calling this.
    writer->StartPage(page, areas.areas.empty() ? nullptr : &areas);
  }
  // One row: planes of the row, or none for a blank row; returns the row's
  // planes as the printer should see them.
  void SendRow(std::vector<Row> planes) {
    int last = planes.empty() ? kBlank : int(planes.size()) - 1;
    ASSERT_GE(writer->BeginRasterRow(4, 1, &last, 0), 0);
    // The writer turned the blank row into one to transmit, so zero planes are made up to the
    // index it chose. 300 bytes are 2400 pixels at one bit each.
    if (planes.empty() && last != kBlank) planes.assign(size_t(last) + 1, Row(300, 0));
    for (int p = 0; p <= last; ++p) {
      Row copy = planes[size_t(p)];
      bool ink = std::any_of(copy.begin(), copy.end(), [](uint8_t b) { return b != 0; });
      ASSERT_EQ(writer->SendPlaneRow(copy.data(), uint32_t(copy.size()), ink ? 1 : 0, p), 0);
    }
  }

  uint8_t table[pcl::kEscapeTableBytes];
  pcltest::MemorySink sink;
  CSMemCollection pool;
  pcl::RasterPage page;
  FakeAreas areas;
  // Declared last so that it is destroyed first, while the sink, table, pool and areas handed to
  // it still exist.
  std::unique_ptr<pcl::RasterWriter> writer;
};

// One component of the configuration record, six bytes: 300 twice as 0x01 0x2c (256 + 44), then
// the level count in two bytes. The explicit length keeps the zero byte in the string.
std::string Component300(uint8_t levels) { return std::string("\x01\x2c\x01\x2c\x00", 5) + char(levels); }

TEST_F(RasterTest, FullConfigurationSequence) {
  page.colourSelection = 1;
  Make();
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  // The 26 in the command is the record's length: 2 leading bytes plus 4 components of 6 bytes. A
  // depth of 1 appears as 2 levels.
  std::string expected = std::string("\x1b*g26W\x02\x04", 8) + Component300(2) + Component300(2) + Component300(2) +
                         Component300(2) + M(61) + "\x1b*r2400S" + "\x1b*r1A" + "\x1b*b9M";
  EXPECT_EQ(sink.data, expected);
  // The same format again sends nothing.
  sink.data.clear();
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  EXPECT_EQ(sink.data, "");
}

TEST_F(RasterTest, ShortConfigurationSequence) {
  page.colourSelection = 7;
  Make(kMethod9, 0x05, 0x00);
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  EXPECT_EQ(sink.data, M(11) + "\x1b*t300R" + M(60) + "\x1b*r2400S" + "\x1b*r1A" + "\x1b*b9M" + "\x1b*b0S");
  // Count 2 has no short form; the buffers go back and the code comes out.
  sink.data.clear();
  RasterFormat two = Kcmy();
  two.count = 2;
  EXPECT_EQ(writer->SetGraphicsMode(two), pcl::kRasterFormatUnsupported);
  EXPECT_EQ(sink.data, "\x1b*rC");
  EXPECT_EQ(writer->SendPlaneRow(nullptr, 0, 0, 0), pcl::kBadPlaneRow);
}

TEST_F(RasterTest, NewFormatOnThePageEndsTheRasterFirst) {
  Make();
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  SendRow({Row(300, 1), Row(300, 2), Row(300, 3), Row(300, 4)});
  ASSERT_TRUE(writer->groupOpen());
  sink.data.clear();
  RasterFormat black;
  black.count = 1;
  black.components[0] = {300, 300, 1};
  ASSERT_EQ(writer->SetGraphicsMode(black), 0);
  // The open row group is closed with "0Y" before the raster ends, and only then comes the new
  // configuration, here 2 + 6 = 8 bytes for one component.
  EXPECT_EQ(sink.data.substr(0, 11), "0Y\x1b*rC\x1b*g8W");
  EXPECT_NE(sink.data.find("\x1b*r2400S"), std::string::npos);
}

TEST_F(RasterTest, NoCompressionMethod) {
  Make(0);
  EXPECT_EQ(writer->SetGraphicsMode(Kcmy()), pcl::kNoCompressionMethod);
}

// Random rows with blank runs through every method, with and without
// combined row groups, decode to what was sent.
TEST_F(RasterTest, RowsRoundTripThroughTheDecoder) {
  for (uint32_t method : {kMethod9, kMethod3, kMethod2, kMethod0}) {
    for (uint32_t word3 : {0x37u, 0x33u}) {
      SCOPED_TRACE(testing::Message() << "method bits " << method << " word 3 " << word3);
      sink.data.clear();
      Make(method, word3);
      ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
      // The seed depends only on the case, so a failing case repeats with the same rows.
      std::mt19937 random(method * 7 + word3);
      std::vector<std::vector<Row>> rows;
      for (int y = 0; y < 60; ++y) {
        std::vector<Row> planes;
        // About one row in four is blank; in the others the planes share a mostly zero base with a
        // few bytes changed, and some planes are cleared entirely, so an inked row can hold empty
        // planes.
        if (random() % 4 != 0) {
          Row base(300);
          for (auto& b : base) b = uint8_t(random() % 3 == 0 ? random() : 0);
          for (int p = 0; p < 4; ++p) {
            Row r = base;
            for (int k = 0; k < 20; ++k) r[random() % 300] = uint8_t(random());
            if (random() % 5 == 0) r.assign(300, 0);
            planes.push_back(r);
          }
        }
        rows.push_back(planes);
        SendRow(planes);
      }
      ASSERT_EQ(writer->EndRaster(), 0);
      pclstream::StreamCapture capture;
      auto result = pcltest::Decode(sink.data, capture);
      ASSERT_TRUE(result.ok()) << pclstream::StreamErrorName(result.error) << " at " << result.offset;
      ASSERT_EQ(capture.pages.size(), 1u);
      size_t next = 0;
      for (const auto& decoded : capture.pages[0].rows) {
        ASSERT_LT(decoded.y, rows.size());
        // The decoder lists only rows that were transmitted. Any row number it jumps over must
        // have been blank in the input, and the same holds for rows after the last decoded one.
        for (; next < decoded.y; ++next) EXPECT_TRUE(rows[next].empty()) << "row " << next;
        const auto& want = rows[decoded.y];
        for (size_t p = 0; p < 4; ++p) {
          // A blank row can still arrive as a transmitted row, and then must decode to zeros in
          // all four planes.
          Row expect = want.empty() ? Row(300, 0) : want[p];
          ASSERT_EQ(decoded.planes.at(p), expect) << "row " << decoded.y << " plane " << p;
        }
        next = decoded.y + 1;
      }
      for (; next < rows.size(); ++next) EXPECT_TRUE(rows[next].empty()) << "row " << next;
    }
  }
}

TEST_F(RasterTest, BlankRunsAreVerticalMoves) {
  const std::vector<Row> ink = {Row(300, 1), Row(300, 2), Row(300, 3), Row(300, 4)};
  struct Case {
    uint32_t method, word3;
    std::string move;
  } cases[] = {
      {kMethod2, 0x37, "3y"},           // inside the open group
      {kMethod2, 0x31, "\x1b*b3Y"},     // groups not combined
      {kMethod9, 0x37, "2y"},           // the first blank row goes out as a row
  };
  for (const Case& c : cases) {
    sink.data.clear();
    Make(c.method, c.word3);
    ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
    SendRow(ink);
    for (int i = 0; i < 3; ++i) SendRow({});
    // The move is held back until the next inked row, so the mark is taken after the blanks. With
    // method 9 the first of the three blanks has already gone out as a row, leaving a move of 2.
    size_t before = sink.data.size();
    SendRow(ink);
    EXPECT_EQ(sink.data.substr(before, c.move.size()), c.move);
    // One inked, three blank and one inked row: blank rows count whether they were moved over or
    // transmitted.
    EXPECT_EQ(writer->currentRow(), 5);
  }
}

TEST_F(RasterTest, TransmittedBlankRowAdvancesTheRow) {
  Make(kMethod9);
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  SendRow({Row(300, 1), Row(300, 2), Row(300, 3), Row(300, 4)});
  int last = kBlank;
  ASSERT_EQ(writer->BeginRasterRow(4, 1, &last, 0), 0);
  EXPECT_EQ(last, 3);
  // The row count advances in BeginRasterRow, before any plane of the row is sent.
  EXPECT_EQ(writer->currentRow(), 2);
}

TEST_F(RasterTest, RotatedPagesMoveAlongX) {
  struct Case {
    uint16_t rotation;
    // Two blank rows at 300 per inch are 2 * 600 / 300 = 4 units of 1/600 inch. The move is a
    // cursor command, so the row group is closed with "0Y" first; the sign follows the rotation.
    std::string move;
  } cases[] = {{3, "0Y\x1b*p+4X\x1b*b"}, {1, "0Y\x1b*p-4X\x1b*b"}};
  for (const Case& c : cases) {
    sink.data.clear();
    page.rotation = c.rotation;
    page.unitOfMeasure = 600;
    Make(kMethod2);
    ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
    SendRow({Row(300, 1), Row(300, 2), Row(300, 3), Row(300, 4)});
    SendRow({});
    SendRow({});
    size_t before = sink.data.size();
    SendRow({Row(300, 1), Row(300, 2), Row(300, 3), Row(300, 4)});
    EXPECT_EQ(sink.data.substr(before, c.move.size()), c.move);
  }
}

TEST_F(RasterTest, MoveRefusals) {
  Make(kMethod9, 0x36);
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  EXPECT_EQ(writer->SkipVertical(0, -2400), pcl::kNegativeMoveRefused);
  EXPECT_EQ(writer->SkipVertical(0, 2400), pcl::kVerticalMoveRefused);
  Make(kMethod9, 0x3F);
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  sink.data.clear();
  EXPECT_EQ(writer->SkipVertical(1, 80), pcl::kVerticalMoveRefused);
  // Distances are in 1/2400 inch: 80 * 300 / 2400 = 10 rows. The move goes out even though the
  // call returns kVerticalMoveRefused, and the zero distance below adds nothing.
  EXPECT_EQ(sink.data, "\x1b*b10Y");
  EXPECT_EQ(writer->SkipVertical(0, 0), 0);
  EXPECT_EQ(sink.data, "\x1b*b10Y");
}

TEST_F(RasterTest, PlaneRowRefusalsAndCuts) {
  Make(kMethod0);
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  int last = 3;
  ASSERT_EQ(writer->BeginRasterRow(4, 1, &last, 0), 0);
  Row row(304, 0x55);
  EXPECT_EQ(writer->SendPlaneRow(row.data(), 304, 1, 4), pcl::kBadPlaneRow);
  EXPECT_EQ(writer->SendPlaneRow(row.data(), 304, 1, -1), pcl::kBadPlaneRow);
  EXPECT_EQ(writer->SendPlaneRow(nullptr, 300, 1, 0), pcl::kBadPlaneRow);
  sink.data.clear();
  // A padded band row is cut to the plane's 300 bytes.
  ASSERT_EQ(writer->SendPlaneRow(row.data(), 304, 1, 0), 0);
  // Method 0 sends the bytes as they are. The command ends in "v" because more planes of this row
  // follow; the last plane's ends in "w".
  EXPECT_EQ(sink.data, "\x1b*b300v" + std::string(300, '\x55'));
}

TEST_F(RasterTest, MirrorAndInvert) {
  // One byte per pixel: bytes reverse; one bit: bits reverse too.
  Row bytes = {1, 2, 3, 4};
  pcl::MirrorRow(bytes.data(), 4, true);
  EXPECT_EQ(bytes, (Row{4, 3, 2, 1}));
  Row bits = {0x01, 0x02, 0xF0};
  pcl::MirrorRow(bits.data(), 3, false);
  // The byte order becomes F0, 02, 01, then each byte's bits are reversed: F0 to 0F, 02 to 40, 01
  // to 80.
  EXPECT_EQ(bits, (Row{0x0F, 0x40, 0x80}));

  Make(kMethod0);
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy(300, 2)), 0);
  int last = 1;
  ASSERT_EQ(writer->BeginRasterRow(2, 1, &last, pcl::kRowMirror | pcl::kRowInvert), 0);
  Row colour(2400, 0xFF);
  colour[0] = 0xFE;
  sink.data.clear();
  ASSERT_EQ(writer->SendPlaneRow(colour.data(), 2400, 1, 1), 0);
  std::string expect(2400, '\0');
  // Inverting turns FF into 0 and the leading FE into 1, and mirroring carries that byte from
  // index 0 to 2399.
  expect[2399] = 1;
  EXPECT_EQ(sink.data, "\x1b*b2400w" + expect);
}

// Rows 3 to 5 hold only black: the writer switches to the black-only
// configuration and back; the decoder, resetting its seeds at the raster's
// edges, rebuilds every row.
TEST_F(RasterTest, BlackOnlyAreaDecodesEndToEnd) {
  areas.areas = {{3, 6}};
  for (uint32_t method : {kMethod9, kMethod3}) {
    sink.data.clear();
    Make(method);
    ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
    std::mt19937 random(method);
    std::vector<std::vector<Row>> rows;
    for (int y = 0; y < 10; ++y) {
      std::vector<Row> planes(4, Row(300));
      for (auto& p : planes)
        for (int k = 0; k < 30; ++k) p[random() % 300] = uint8_t(random());
      rows.push_back(planes);
      SendRow(planes);
      // Area rows count from 1 and the end is exclusive, while y counts from 0: {3, 6} covers y =
      // 2, 3 and 4.
      bool inside = y + 1 >= 3 && y + 1 < 6;
      EXPECT_EQ(writer->inBlackArea(), inside) << "row " << y;
    }
    ASSERT_EQ(writer->EndRaster(), 0);
    EXPECT_NE(sink.data.find(std::string("\x1b*rC\x1b*g8W\x02\x01", 11)), std::string::npos);
    pclstream::StreamCapture capture;
    auto result = pcltest::Decode(sink.data, capture);
    ASSERT_TRUE(result.ok()) << pclstream::StreamErrorName(result.error) << " at " << result.offset;
    ASSERT_EQ(capture.pages.size(), 1u);
    ASSERT_EQ(capture.pages[0].rows.size(), 10u);
    for (size_t y = 0; y < 10; ++y) {
      const auto& decoded = capture.pages[0].rows[y];
      bool inside = y + 1 >= 3 && y + 1 < 6;
      // All four planes were filled with random bytes for these rows too, yet inside the area only
      // plane 0 reaches the decoder.
      ASSERT_EQ(decoded.planes.size(), inside ? 1u : 4u) << "row " << y;
      for (size_t p = 0; p < decoded.planes.size(); ++p)
        EXPECT_EQ(decoded.planes[p], rows[y][p]) << "row " << y << " plane " << p;
    }
  }
}

}  // namespace

namespace {

// Rows 3 to 5 would be black only, but a vertical move carries the page past
// them: the area is still left at its end, so the raster restarts in the
// page's configuration before the next row, and the writer asks for the next
// area from the old end.
TEST_F(RasterTest, AreaSkippedByAMoveIsStillLeft) {
  areas.areas = {{3, 6}, {20, 24}};
  Make();
  ASSERT_EQ(writer->SetGraphicsMode(Kcmy()), 0);
  const std::string configure = sink.data.substr(sink.data.find("\x1b*g"));
  // Cut before the width command, because the restart repeats the configuration but not the width.
  const std::string kcmyConfig = configure.substr(0, configure.find("\x1b*r"));
  std::vector<Row> ink(4, Row(300, 0));
  for (auto& p : ink) p[7] = 0x81;
  SendRow(ink);
  for (int i = 0; i < 8; ++i) SendRow({});
  sink.data.clear();
  SendRow(ink);
  EXPECT_FALSE(writer->inBlackArea());
  // The move (inside the open row group), the group's end, the raster's
  // end and its restart, then the row.
  const std::string restart = "7y0Y\x1b*rC" + kcmyConfig + "\x1b*r1A" + "\x1b*b9M\x1b*b";
  EXPECT_EQ(sink.data.compare(0, restart.size(), restart), 0) << sink.data;
  // No row was sent inside the area, so the black-only configuration never appears.
  EXPECT_EQ(sink.data.find("\x1b*g8W"), std::string::npos);

  // The next area comes from the old end and is entered as usual.
  for (int i = 0; i < 10; ++i) SendRow(ink);
  EXPECT_TRUE(writer->inBlackArea());
}

}  // namespace
