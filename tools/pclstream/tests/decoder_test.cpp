/*
 * Builds small PCL raster streams as strings, decodes them, and checks the rows, pages and errors
 * that come out. Cmd and Plane write the escape sequences, Decode hands their bytes to
 * DecodeStream, and a StreamCapture made afresh for each stream collects the pages. Order matters
 * in these streams: width, method, row position and seed rows carry over from one command to the
 * next, and the expected values follow from that state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclstream/capture.h"
#include "pclstream/decoder.h"
#include "stream_bytes.h"

namespace {

using pclstream::StreamError;
using pclstream::testing::Bytes;
using Row = std::vector<std::vector<uint8_t>>;

const std::string kEsc = "\x1b";

std::string Cmd(const std::string& body) { return kEsc + body; }
// The count is taken from the data, so the two agree: one byte 07 with 'W' gives ESC *b1W and that
// byte. 'V' leaves the row open for more planes, 'W' ends it. Data with zero bytes needs a
// std::string built with a length, since a plain literal stops at the first zero.
std::string Plane(char terminator, const std::string& data) {
  return kEsc + "*b" + std::to_string(data.size()) + terminator + data;
}

pclstream::DecodeResult Decode(const std::string& stream, pclstream::StreamCapture* capture) {
  return pclstream::DecodeStream(Bytes(stream), *capture);
}

TEST(Decoder, SeedsReturnToZeroAtRasterStartEndAndMoves) {
  // Method 3, rows of 4 bytes. Each reset is followed by an empty row, which
  // repeats the seed: zeros after a reset, the last row otherwise.
  const std::string setRow = std::string("\x21\x11\x22", 3);  // 2 bytes at offset 1
  // 32 pixels make the 4-byte rows. The first byte of setRow, 21 hex, is 001 00001 in bits:
  // replace 2 bytes after skipping 1. In row 7, 03 puts the single byte 09 at offset 3 of the
  // second plane. 0y moves by no rows yet still clears the seeds, so row 8 is blank. The literal
  // breaks before 0y because \x090 would be read as one hex escape.
  const std::string s = Cmd("*r32S") + Cmd("*b3M") + Cmd("*r1A") +
                        Plane('W', setRow) + Plane('W', "") +          // rows 0, 1: 00 11 22 00
                        Cmd("*b2Y") + Plane('W', "") +                  // move: row 4 is blank
                        Plane('W', setRow) + Cmd("*rC") + Cmd("*r1A") + Plane('W', "") +  // rows 5, 6
                        Cmd("*b3v") + setRow + "2w\x03" "\x09" "0y0w0Y";  // rows 7, 8
  pclstream::StreamCapture capture;
  const auto result = Decode(s, &capture);
  ASSERT_TRUE(result.ok()) << pclstream::StreamErrorName(result.error);
  ASSERT_EQ(capture.pages.size(), 1u);
  const auto& rows = capture.pages[0].rows;
  const std::vector<uint8_t> set = {0, 0x11, 0x22, 0}, blank(4, 0);
  struct Want { uint32_t y; Row planes; };
  const std::vector<Want> want = {
      {0, {set}}, {1, {set}}, {4, {blank}}, {5, {set}}, {6, {blank}}, {7, {set, {0, 0, 0, 9}}}, {8, {blank}}};
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].y, want[i].y) << i;
    EXPECT_EQ(rows[i].planes, want[i].planes) << i;
  }
}

TEST(Decoder, ShortRowsAreZeroFilledAndMissingPlanesAreBlank) {
  // 24 pixels are 3 bytes, so the lone 07 of row 1 is filled up to 07 00 00. Row 1 ends without a
  // second plane, which leaves that plane's seed at zero: the empty method 3 planes of row 2
  // repeat 07 00 00 and zeros, not the 04 05 06 of row 0.
  const std::string s = Cmd("*r24S") + Cmd("*b0M") + Cmd("*r1A") + Plane('V', "\x01\x02\x03") +
                        Plane('W', "\x04\x05\x06") + Plane('W', "\x07") + Cmd("*b3M") + Plane('V', "") +
                        Plane('W', "");
  pclstream::StreamCapture capture;
  ASSERT_TRUE(Decode(s, &capture).ok());
  const auto& rows = capture.pages.at(0).rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].planes, (Row{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(rows[1].planes, (Row{{7, 0, 0}}));
  EXPECT_EQ(rows[2].planes, (Row{{7, 0, 0}, {0, 0, 0}}));  // plane 1 was not sent in row 1
}

TEST(Decoder, PagesEndAtFormFeedEjectResetAndStreamEnd) {
  const std::string row = Cmd("*b0M") + Plane('W', "\x01");
  // The five pages end at the form feed, at &l0H, at the reset after the third row, at the second
  // form feed (an empty page) and at the end of the stream. &l1H and the second of two resets in a
  // row add none; either would raise the count.
  const std::string s = Cmd("E") + Cmd("%-12345X") + "@PJL ENTER LANGUAGE=PCL\r\n" + Cmd("E") + row + "\x0c" +
                        row + Cmd("&l0H") + Cmd("&l1H") + row + Cmd("E") + Cmd("E") + "\x0c" + row;
  pclstream::StreamCapture capture;
  const auto result = Decode(s, &capture);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.pages, 5u);  // the form feed on a fresh page still ejects one
  ASSERT_EQ(capture.pages.size(), 5u);
  for (size_t p : {0, 1, 2, 4}) EXPECT_EQ(capture.pages[p].rows.size(), 1u) << p;
  EXPECT_TRUE(capture.pages[3].rows.empty());
  EXPECT_EQ(result.rows, 4u);
}

TEST(Decoder, ConfigurationGivesPlaneWidths) {
  // Black 600 dpi two levels, three colours 300 dpi four levels (two planes
  // each). A transfer carries one 300-dpi row: two black sample rows (planes
  // 0 and 1), then cyan, magenta and yellow with two bit planes each.
  std::string config = "\x02\x04";
  for (const char* c : {"\x02\x58\x02\x58\x00\x02", "\x01\x2c\x01\x2c\x00\x04", "\x01\x2c\x01\x2c\x00\x04",
                        "\x01\x2c\x01\x2c\x00\x04"}) {
    // The length is passed because every entry holds a zero byte, where append(c) would stop. Two
    // leading bytes and four entries of 6 make the 26 of *g26W.
    config.append(c, 6);
  }
  // PackBits: "\x00\x05" is one literal byte 05.
  const std::string s = Cmd("*g26W") + config + Cmd("*r2400S") + Cmd("*b2M") + Cmd("*r1A") + Plane('V', "") +
                        Plane('V', "") + Plane('W', std::string("\x00\x05", 2));
  pclstream::StreamCapture capture;
  ASSERT_TRUE(Decode(s, &capture).ok());
  const auto& rows = capture.pages.at(0).rows;
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].planes.size(), 3u);
  EXPECT_EQ(rows[0].planes[0].size(), 600u);
  EXPECT_EQ(rows[0].planes[1].size(), 600u);  // black's second sample row
  EXPECT_EQ(rows[0].planes[2].size(), 300u);  // cyan, low bit
  EXPECT_EQ(rows[0].planes[2][0], 5);

  pclstream::RasterSetup setup;
  setup.sourceWidth = 2400;
  setup.components = {{600, 600, 2}, {300, 300, 4}, {300, 300, 4}, {300, 300, 4}};
  const size_t want[] = {600, 600, 300, 300, 300, 300, 300, 300, 300};  // past the components: the source width
  for (size_t p = 0; p < 9; ++p) EXPECT_EQ(pclstream::PlaneRowBytes(setup, p), want[p]) << p;
  EXPECT_EQ(pclstream::SampleRows(setup, setup.components[0]), 2u);
  EXPECT_EQ(pclstream::SampleRows(setup, setup.components[1]), 1u);
  EXPECT_EQ(pclstream::PlaneRowBytes(pclstream::RasterSetup{}, 0), 0u);
}

TEST(Decoder, RelativeMovesAlongXAdvanceRotatedRows) {
  // Moves count in 600ths of an inch and rows in 300ths, so 600 units are 300 rows and 20 units
  // are 10. -600 and +20 both advance: the sign does not turn the move back. The empty row after
  // them is blank instead of repeating 07 07.
  const std::string s = Cmd("*t300R") + Cmd("&u600D") + Cmd("*p+50X") + Cmd("*b9M") + Cmd("*r1A") +
                        Plane('W', "\x80\x07") + Cmd("*p-600X") + Cmd("*p+20X") + Plane('W', "") +
                        Cmd("*p100X") + Plane('W', "");
  pclstream::StreamCapture capture;
  ASSERT_TRUE(Decode(s, &capture).ok());
  const auto& rows = capture.pages.at(0).rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].y, 0u);  // the move before the raster moved no row
  EXPECT_EQ(rows[0].planes[0], (std::vector<uint8_t>{7, 7}));
  EXPECT_EQ(rows[1].y, 311u);  // 1 + 300 + 10; an absolute move is no row move
  EXPECT_EQ(rows[1].planes[0], (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(rows[2].y, 312u);
}

TEST(Decoder, BadStreamsGiveErrorsAfterWhatCameBefore) {
  const std::string start = Cmd("*r16S") + Cmd("*r1A");
  std::string planes19;
  for (int i = 0; i < 19; ++i) planes19 += Plane('V', "");
  struct Case {
    std::string stream;
    StreamError error;
  };
  // A good row comes before the fault in each stream. PackBits 05 announces 6 literal bytes where
  // 2 follow, and FE a run of 3 with no byte to repeat. The 130 bytes of FF after E0 carry a
  // method 9 offset past 33,000. The 19 planes are never closed by a W, so their number alone has
  // to raise the error.
  const Case cases[] = {
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b1M"), StreamError::kUnsupportedMethod},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b2M") + Plane('W', "\x05\x01\x02"), StreamError::kCorruptRow},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b2M") + Plane('W', "\xFE"), StreamError::kCorruptRow},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b3M") + Plane('W', "\x1F\xFF"), StreamError::kCorruptRow},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b9M") + Plane('W', "\x07\x02\x01"), StreamError::kCorruptRow},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b9M") + Plane('W', "\xE0" + std::string(130, '\xFF') + std::string("\x00\x07", 2)), StreamError::kRowTooWide},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Plane('W', std::string(40000, '\x01')), StreamError::kRowTooWide},
      {start + Cmd("*b0M") + Plane('W', "\x01") + planes19, StreamError::kTooManyPlanes},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*g9W") + "123456789", StreamError::kBadConfiguration},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*g8W") + std::string("\x02\x02\0\0\0\0\0\0", 8),
       StreamError::kBadConfiguration},
      {start + Cmd("*b0M") + Plane('W', "\x01") + Cmd("*b5W") + "ab", StreamError::kTruncatedData},
  };
  for (const Case& c : cases) {
    pclstream::StreamCapture capture;
    const auto result = Decode(c.stream, &capture);
    EXPECT_EQ(result.error, c.error) << pclstream::StreamErrorName(result.error);
    EXPECT_GT(result.offset, start.size());
    EXPECT_EQ(result.rows, 1u);  // the row before the fault was decoded
  }
}

}  // namespace
