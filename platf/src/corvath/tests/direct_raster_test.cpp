// Direct raster paths: exact call traces into a recording encapsulator.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bitmapobj.h"
#include "direct_raster.h"
#include "kfilter.h"
#include "null_encapsulator.h"
#include "page_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One type holds both kinds of call so that a whole trace compares as a single vector. Fields that
// a kind does not use stay 0, or equality would fail on them.
struct Call {
  std::string what;  // "row" or "plane"
  int a, b, last;    // row: slots, first colour slot, last; plane: slot
  ULONG flags, byteLength, dataLength;
  Bytes data;
  bool operator==(const Call&) const = default;
};

// In the expected traces a last of -1 marks a blank row with no plane calls after it; otherwise
// last is slots - 1 and one plane call follows for each slot.
Call RowCall(int slots, int firstColour, int last, ULONG flags) { return {"row", slots, firstColour, last, flags, 0, 0, {}}; }
// The slot goes into field a. In the band tests byteLength is the full row and dataLength ends
// after the last byte that is not blank: {0, 0x81, 0, 0} has lengths 4 and 2.
Call PlaneCall(int slot, ULONG byteLength, ULONG dataLength, Bytes data) {
  return {"plane", slot, 0, 0, 0, byteLength, dataLength, std::move(data)};
}

// Lets a failed comparison print the trace. The bytes are cast to int because a uint8_t would be
// written as a character.
std::ostream& operator<<(std::ostream& o, const Call& c) {
  o << c.what << "(" << c.a << "," << c.b << "," << c.last << "," << c.flags << "," << c.byteLength << ","
    << c.dataLength << ",[";
  for (uint8_t b : c.data) o << int(b) << " ";
  return o << "])";
}

// Stands in for the encapsulator and logs the calls in order. The plane bytes are copied, so a
// sender may reuse its row buffer without changing the log.
class Recorder : public NullEncapsulator {
 public:
  Recorder(long* err) : NullEncapsulator(nullptr, const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), err) {}
  LONG BeginRasterRow(int slots, int firstColour, int* last, ULONG flags) override {
    calls.push_back(RowCall(slots, firstColour, *last, flags));
    // Counts down once per row: 0 fails the next row, 1 lets one row through first, and the
    // default -1 only moves further below zero, so it does not fail. The failing row is already
    // logged at this point.
    return failAfter-- == 0 ? -77 : 0;
  }
  LONG SendPlaneRow(BYTE* data, ULONG byteLength, ULONG dataLength, int slot) override {
    calls.push_back(PlaneCall(slot, byteLength, dataLength, Bytes(data, data + byteLength)));
    return 0;
  }
  std::vector<Call> calls;
  int failAfter = -1;
};

// A struct, so that its helpers are public and the free function OneBitColour can call Band and
// Row.
struct DirectRaster : testing::Test {
  std::unique_ptr<BITMAP_OBJ> Band(USHORT w, USHORT h, USHORT planes, USHORT bits, uint8_t fill) {
    // Starts at 1 so that the check below passes only if the constructor really stored 0.
    LONG result = 1;
    auto b = std::make_unique<BITMAP_OBJ>(nullptr, w, h, planes, bits, 0, &result, fill, 1);
    EXPECT_EQ(result, 0);
    return b;
  }
  static uint8_t* Row(BITMAP_OBJ& b, int line, int plane = 0) {
    const QZBITMAP& h = *b.Header();
    return static_cast<uint8_t*>(h.bits) + (size_t(line) * h.planes + plane) * h.widthBytes;
  }
  long err = 0;
  std::unique_ptr<Recorder> enc = std::make_unique<Recorder>(&err);
  char dummy = 0;
  // The device context is only the address of a single char, so these tests work only while the
  // raster functions do not read through it. The 2 is the row flags value that reappears in the
  // expected row calls. enc and dummy must be declared before target, which is initialised from
  // them.
  DirectRasterTarget target{enc.get(), reinterpret_cast<DeviceContext*>(&dummy), 2};
};

// k is the black depth and c the colour depth. Colour depth 1 takes the same path with or without
// black, while depth 2 becomes SinglePlane alone and BlackPair beside black of depth 2. The path
// is compared only on success, so failing rows leave it empty.
TEST_F(DirectRaster, PathSelection) {
  struct {
    int k, c;
    LONG result;
    DirectPath path;
  } cases[] = {{2, 0, 0, DirectPath::BlackOnly},     {1, 0, 0, DirectPath::BlackOnly},
               {16, 0, kDirectBadDepth, {}},          {0, 2, 0, DirectPath::SinglePlane},
               {2, 2, 0, DirectPath::BlackPair},      {0, 1, 0, DirectPath::OneBitColour},
               {2, 1, 0, DirectPath::OneBitColour},   {2, 16, kDirectBadDepth, {}},
               {0, 64, kDirectBadDepth, {}}};
  for (auto& c : cases) {
    DirectPath p{};
    EXPECT_EQ(SelectDirectPath(c.k, c.c, &p), c.result) << c.k << " " << c.c;
    if (c.result == 0) {
      EXPECT_EQ(p, c.path) << c.k << " " << c.c;
    }
  }
  auto band = Band(8, 1, 1, 1, 0);
  // A bad depth must be refused before the first row is begun, so the trace stays empty.
  EXPECT_EQ(SendBlackOnlyBand(target, band.get(), 16), kDirectBadDepth);
  EXPECT_TRUE(enc->calls.empty());
}

TEST_F(DirectRaster, BlackOnlyBlankRowsAndInversion) {
  auto ink1 = Band(32, 3, 1, 1, 0x00);  // depth 2: 1 = ink
  Row(*ink1, 1)[1] = 0x81;
  // A value other than the default shows that the flags reach the row calls unchanged.
  target.rowFlags = 6;
  ASSERT_EQ(SendBlackOnlyBand(target, ink1.get(), 2), 0);
  EXPECT_EQ(enc->calls, (std::vector<Call>{RowCall(1, 1, -1, 6), RowCall(1, 1, 0, 6),
                                           PlaneCall(0, 4, 2, {0, 0x81, 0, 0}), RowCall(1, 1, -1, 6)}));

  enc->calls.clear();
  auto ink0 = Band(32, 2, 1, 1, 0xFF);  // depth 1: 0 = ink, inverted before sending
  // In a row of 0xFF this is the only ink: 0x0F turns into 0xF0 at index 2, giving data length 3.
  // The untouched second row inverts to zeros and counts as blank.
  Row(*ink0, 0)[2] = 0x0F;
  ASSERT_EQ(SendBlackOnlyBand(target, ink0.get(), 1), 0);
  EXPECT_EQ(enc->calls, (std::vector<Call>{RowCall(1, 1, 0, 6), PlaneCall(0, 4, 3, {0, 0, 0xF0, 0}),
                                           RowCall(1, 1, -1, 6)}));
}

TEST_F(DirectRaster, SinglePlaneAndBlackPair) {
  auto colour = Band(4, 2, 1, 8, 0xFF);
  // For 8-bit colour 0xFF is the blank value and bytes go out without inversion, so a 3 in front
  // of three 0xFF gives data length 1.
  Row(*colour, 1)[0] = 3;
  ASSERT_EQ(SendSinglePlaneBand(target, colour.get()), 0);
  EXPECT_EQ(enc->calls,
            (std::vector<Call>{RowCall(1, 1, -1, 2), RowCall(1, 1, 0, 2), PlaneCall(0, 4, 1, {3, 0xFF, 0xFF, 0xFF})}));

  enc->calls.clear();
  // Four black rows serve two colour rows. Rows 0 and 1 are blank together with colour row 0, so
  // only a blank row call results. Row 2 is blank too but is still sent, with data length 0,
  // because its partner row 3 and the colour row have ink.
  auto black = Band(32, 4, 1, 1, 0);
  Row(*black, 3)[0] = 0x80;  // the second black row of colour row 1
  ASSERT_EQ(SendBlackPairBand(target, black.get(), colour.get()), 0);
  EXPECT_EQ(enc->calls, (std::vector<Call>{RowCall(3, 2, -1, 2), RowCall(3, 2, 2, 2), PlaneCall(0, 4, 0, {0, 0, 0, 0}),
                                           PlaneCall(1, 4, 1, {0x80, 0, 0, 0}),
                                           PlaneCall(2, 4, 1, {3, 0xFF, 0xFF, 0xFF})}));
}

// Three one-bit planes, 0 = ink; each line's planes get the given bytes at 0.
std::unique_ptr<BITMAP_OBJ> OneBitColour(DirectRaster& f, std::vector<std::array<uint8_t, 3>> lines) {
  // Filling with 0xFF means no ink, so only the bytes given at index 0 can mark anything.
  auto band = f.Band(32, USHORT(lines.size()), 3, 1, 0xFF);
  for (size_t l = 0; l < lines.size(); ++l)
    for (int p = 0; p < 3; ++p) DirectRaster::Row(*band, int(l), p)[0] = lines[l][p];
  return band;
}

TEST_F(DirectRaster, OneBitColourWithoutBlack) {
  auto colour = OneBitColour(*this, {{0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFE}});
  // Both black sources are null, so the three colour planes take slots 0 to 2. The planes are
  // inverted on the way out: 0x7F becomes 0x80, 0xFE becomes 0x01 and 0xFF becomes 0.
  OneBitColourBand in{colour.get(), nullptr, nullptr, 0, 1, nullptr, nullptr, false, nullptr, nullptr};
  ASSERT_EQ(SendOneBitColourBand(target, in), 0);
  EXPECT_EQ(enc->calls, (std::vector<Call>{RowCall(3, 0, -1, 2), RowCall(3, 0, 2, 2), PlaneCall(0, 4, 1, {0x80, 0, 0, 0}),
                                           PlaneCall(1, 4, 0, {0, 0, 0, 0}), PlaneCall(2, 4, 1, {0x01, 0, 0, 0})}));
}

TEST_F(DirectRaster, OneBitColourMergesTheBlackBand) {
  auto colour = OneBitColour(*this, {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x7F, 0xFF}});
  auto blackBand = Band(32, 3, 1, 1, 0xFF);  // 0 = ink
  auto blackBitmap = Band(32, 3, 1, 1, 0x00);  // 1 = ink
  // The two black sources use opposite polarity and meet in slot 0: the band's 0x7F is inverted to
  // 0x80 at index 1, the bitmap's 0x01 is taken as it is at index 0, giving {0x01, 0x80, 0, 0}.
  // Row 2 has ink only in its second colour plane, yet all four slots are sent.
  Row(*blackBand, 1)[1] = 0x7F;
  Row(*blackBitmap, 1)[0] = 0x01;
  OneBitColourBand in{colour.get(), blackBand.get(), blackBitmap.get(), 1, 1, nullptr, nullptr, false, nullptr, nullptr};
  ASSERT_EQ(SendOneBitColourBand(target, in), 0);
  const Bytes zero(4, 0);
  EXPECT_EQ(enc->calls, (std::vector<Call>{RowCall(4, 1, -1, 2), RowCall(4, 1, 3, 2), PlaneCall(0, 4, 2, {0x01, 0x80, 0, 0}),
                                           PlaneCall(1, 4, 0, zero), PlaneCall(2, 4, 0, zero), PlaneCall(3, 4, 0, zero),
                                           RowCall(4, 1, 3, 2), PlaneCall(0, 4, 0, zero),
                                           PlaneCall(1, 4, 0, zero), PlaneCall(2, 4, 1, {0x80, 0, 0, 0}),
                                           PlaneCall(3, 4, 0, zero)}));

  // Two black rows per output row: five slots, the black rows two by two.
  enc->calls.clear();
  auto colour2 = OneBitColour(*this, {{0xFF, 0xFF, 0xFF}});
  auto band2 = Band(32, 2, 1, 1, 0xFF);
  Row(*band2, 1)[0] = 0xFE;
  // The fifth value, 2, pairs both black rows with the single colour line. They fill slots 0 and 1
  // and colour starts at slot 2, so one row call and five plane calls make six.
  OneBitColourBand two{colour2.get(), band2.get(), nullptr, 1, 2, nullptr, nullptr, false, nullptr, nullptr};
  ASSERT_EQ(SendOneBitColourBand(target, two), 0);
  ASSERT_EQ(enc->calls.size(), 6u);
  EXPECT_EQ(enc->calls[0], RowCall(5, 2, 4, 2));
  EXPECT_EQ(enc->calls[1], PlaneCall(0, 4, 0, zero));
  EXPECT_EQ(enc->calls[2], PlaneCall(1, 4, 1, {0x01, 0, 0, 0}));
}

// With a carry buffer the black band runs one row late: output row 0 takes its black from the
// carry and output row 1 from band row 0. Each row makes five calls, so the black planes are calls
// 1 and 6.
TEST_F(DirectRaster, CarryRowsLeadTheBand) {
  auto colour = OneBitColour(*this, {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}});
  auto blackBand = Band(32, 2, 1, 1, 0xFF);
  Row(*blackBand, 0)[0] = 0x7F;  // used with the band's second row
  Bytes carry(8, 0xFF);
  carry[0] = 0xFE;  // kept from the previous band: used with the first row
  OneBitColourBand in{colour.get(), blackBand.get(), nullptr, 1, 1, nullptr, carry.data(), false, nullptr, nullptr};
  ASSERT_EQ(SendOneBitColourBand(target, in), 0);
  ASSERT_EQ(enc->calls.size(), 10u);
  EXPECT_EQ(enc->calls[1], PlaneCall(0, 4, 1, {0x01, 0, 0, 0}));
  EXPECT_EQ(enc->calls[6], PlaneCall(0, 4, 1, {0x80, 0, 0, 0}));
}

TEST_F(DirectRaster, FilterDelaysOneRow) {
  auto colour = OneBitColour(*this, {{0x7F, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}});
  auto blackBitmap = Band(32, 2, 1, 1, 0x00);
  const PlaneDescriptor planes[4] = {{0, 2, 300, 300}, {2, 2, 300, 300}, {4, 2, 300, 300}, {6, 2, 300, 300}};
  // The filter keeps its state in this block, so the same memory has to serve KFInit, the band and
  // the final KFFlush.
  Bytes memory(KFGetBuffSize(0, 4, 4));
  ASSERT_EQ(KFInit(memory.data(), 0, 0, planes, 4, 4, nullptr), 0);
  int32_t holds = 0;
  OneBitColourBand in{colour.get(), nullptr, blackBitmap.get(), 1, 1, memory.data(), nullptr, false, &holds, nullptr};
  ASSERT_EQ(SendOneBitColourBand(target, in), 0);
  EXPECT_EQ(holds, 1);
  // Only the first row came out, with the first row's cyan; the second is held.
  ASSERT_EQ(enc->calls.size(), 5u);
  EXPECT_EQ(enc->calls[0], RowCall(4, 1, 3, 2));
  EXPECT_EQ(enc->calls[2], PlaneCall(1, 4, 1, {0x80, 0, 0, 0}));
  Bytes out[5] = {Bytes(4), Bytes(4), Bytes(4), Bytes(4), Bytes(4)};
  RasterRow rows[4];
  // Each row gets a 4-byte buffer, the width of the band, for the row that the flush brings out;
  // the 1 returned matches the one row in holds.
  for (int s = 0; s < 4; ++s) rows[s] = RasterRow{out[s].data(), 4, 0, 0, 0};
  QZRaster q{nullptr, rows, 4, 4, 0, 0};
  EXPECT_EQ(KFFlush(memory.data(), &q, nullptr), 1);
}

TEST_F(DirectRaster, EncapsulatorFailureEndsTheBand) {
  // At depth 2 a set bit is ink, so all five rows have something to send and none is passed over
  // as blank. The error must come back unchanged, with no plane for the failing row and no later
  // row begun.
  auto band = Band(32, 5, 1, 1, 0xFF);
  enc->failAfter = 1;
  EXPECT_EQ(SendBlackOnlyBand(target, band.get(), 2), -77);
  ASSERT_EQ(enc->calls.size(), 3u);  // row 0 and its plane, then the failing row 1
  EXPECT_EQ(enc->calls[2].what, "row");
}

TEST_F(DirectRaster, RawRowsAreSlicedAndClipped) {
  PUBLICPAGEDATA page{};
  page.gdiFormat[0] = 20;  // printable width 20 - 3 - 2 = 15
  page.gdiFormat[6] = 3;
  page.gdiFormat[7] = 2;
  // Black stride 12 bytes (96 bits): rows hold 8 bytes after their header.
  Bytes black(4 + 12 * 4, 0);
  // Each byte holds its own index, so an expected slice shows exactly which offset was read.
  for (size_t i = 0; i < black.size(); ++i) black[i] = uint8_t(i);
  // Colour stride 5 bytes (40 bits): 3 bytes after the header.
  Bytes cyan(2 + 5 * 2, 0xC0);
  // Four black rows make two output rows of one row call and five plane calls each, hence 12. The
  // second output row starts two strides on, at 4 + 2 * 12 = 28. Unlike in the band paths, even
  // the zero row for a missing plane has data length 1.
  ASSERT_EQ(SendRawRaster(target, &page, black.data(), cyan.data(), nullptr, nullptr, 96, 4, 40, 0), 0);
  ASSERT_EQ(enc->calls.size(), 12u);  // rows / 2 = 2 output rows
  EXPECT_EQ(enc->calls[0], RowCall(5, 2, 4, 2));
  auto slice = [&](size_t from, size_t n) { return Bytes(black.begin() + from, black.begin() + from + n); };
  EXPECT_EQ(enc->calls[1], PlaneCall(0, 8, 1, slice(4, 8)));
  EXPECT_EQ(enc->calls[2], PlaneCall(1, 8, 1, slice(4, 8)));  // the same row while colour is given
  EXPECT_EQ(enc->calls[3], PlaneCall(2, 3, 1, Bytes(3, 0xC0)));
  EXPECT_EQ(enc->calls[4], PlaneCall(3, 3, 1, Bytes(3, 0)));  // a missing plane is a zero row
  EXPECT_EQ(enc->calls[7], PlaneCall(0, 8, 1, slice(4 + 24, 8)));

  enc->calls.clear();
  // With a black-row count of 0 the last argument, 1, gives one output row. Without colour the
  // second slot moves on by one stride, to 4 + 12 = 16.
  ASSERT_EQ(SendRawRaster(target, &page, black.data(), nullptr, nullptr, nullptr, 96, 0, 40, 1), 0);
  ASSERT_EQ(enc->calls.size(), 6u);  // the black-row count wins
  EXPECT_EQ(enc->calls[2], PlaneCall(1, 8, 1, slice(16, 8)));  // no colour: the next black row

  enc->calls.clear();
  // Strides of 2 bytes and 1 byte are less than the 4-byte and 2-byte headers. The length must
  // stop at 0, since an unsigned subtraction would wrap to a huge value.
  ASSERT_EQ(SendRawRaster(target, &page, black.data(), nullptr, nullptr, nullptr, 16, 0, 8, 1), 0);
  EXPECT_EQ(enc->calls[1].byteLength, 0u);  // strides shorter than their headers
  EXPECT_EQ(enc->calls[3].byteLength, 0u);
}

}  // namespace
