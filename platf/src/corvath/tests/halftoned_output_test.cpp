// The halftoned path: the slot layout, the output row with the black merge
// and the six-plane reorder, the raster filter's flushes, and bands through
// the real engine.
#include <gtest/gtest.h>

#include "halftone_engine.h"
#include "halftone_fixture.h"
#include "halftoned_output.h"

namespace {

PlaneDescriptor P(uint32_t code, uint16_t levels, uint16_t x, uint16_t y) { return {code, levels, x, y}; }

TEST(SlotLayout, PlanesToSlots) {
  // Black at twice the colour y resolution takes two sample rows; an odd row
  // length is padded so that every slot starts even.
  const PlaneDescriptor four[] = {P(0, 2, 600, 600), P(2, 4, 300, 300), P(4, 4, 300, 300), P(6, 8, 300, 300)};
  const uint16_t bits[] = {1, 2, 2, 3}, bytes[] = {9, 5, 5, 5};
  SlotLayout l;
  ASSERT_EQ(LayOutSlots(four, 4, bits, bytes, 0, 1, &l), 0);
  EXPECT_EQ(l.slotCount, 2 + 2 + 2 + 3);
  EXPECT_EQ(l.firstSlot[1], 2);
  EXPECT_EQ(l.firstSlot[3], 6);
  EXPECT_EQ(l.planeFactor[0], 2);
  EXPECT_EQ(l.minXRes, 300);
  EXPECT_EQ(l.minYRes, 300);
  const uint32_t offsets[] = {0, 10, 20, 26, 32, 38, 44, 50, 56};
  for (int s = 0; s < 9; ++s) EXPECT_EQ(l.slotOffset[s], offsets[s]) << s;
  EXPECT_EQ(l.slotBytes[1], 9);
  EXPECT_EQ(l.totalBytes, 62u);

  EXPECT_EQ(SlotBitsForLevels(2), 1);
  EXPECT_EQ(SlotBitsForLevels(3), 2);
  EXPECT_EQ(SlotBitsForLevels(4), 2);
  EXPECT_EQ(SlotBitsForLevels(8), 3);
  EXPECT_EQ(SlotBitsForLevels(6), 1);

  // Six eight-level planes fill the 18 slots; a finer black plane is past them.
  PlaneDescriptor six[6];
  uint16_t bits6[6], bytes6[6];
  for (int i = 0; i < 6; ++i) six[i] = P(i == 0 ? 0 : uint32_t(i + 1), 8, 300, 300), bits6[i] = 3, bytes6[i] = 4;
  EXPECT_EQ(LayOutSlots(six, 6, bits6, bytes6, 0, 1, &l), 0);
  EXPECT_EQ(l.slotCount, 18);
  six[0].yRes = 600;
  EXPECT_EQ(LayOutSlots(six, 6, bits6, bytes6, 0, 1, &l), kHalftoneLayoutTooLarge);
}

struct Slots : HalftonedPage {
  void SetUp() override {
    Use(nullptr);
    engine->fill = [](QZRaster* q) {
      for (int s = 0; s < q->slotCount; ++s) {
        q->rows[s].data[0] = uint8_t(0x10 + s);
        q->rows[s].dataLength = 1;
      }
    };
  }
  std::vector<int> FirstBytes(const SentRow& row) {
    std::vector<int> out;
    for (const auto& p : row.planes) out.push_back(p[0]);
    return out;
  }
};

// Only the six-plane layout is reordered: black, cyan, magenta, yellow, then
// the light dyes. Four planes that also total six slots, and three planes of
// two bits (pens in use 1), go out as laid out.
TEST_F(Slots, SixPlaneReorder) {
  struct Case {
    const char* what;
    std::initializer_list<ModePlane> planes;
    int firstColour, planeCount;
    std::vector<int> want;
  } cases[] = {
      {"six planes",
       {{0, 300, 300, 1}, {2, 300, 300, 1}, {3, 300, 300, 1}, {4, 300, 300, 1}, {5, 300, 300, 1}, {6, 300, 300, 1}},
       1, 6, {0x10, 0x11, 0x13, 0x15, 0x12, 0x14}},
      {"four planes, eight-level black",
       {{0, 300, 300, 128}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}},
       3, 4, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
      {"colour planes only", {{2, 300, 300, 32}, {4, 300, 300, 32}, {6, 300, 300, 32}},
       0, 3, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
  };
  for (const Case& c : cases) {
    enc->rows.clear();
    Mode(c.planes, 300, 300);
    auto colour = Band(16, 2, 3, 8, 0xFF);
    ASSERT_EQ(Start(nullptr, colour.get()), 0) << c.what;
    ASSERT_EQ(Receive(nullptr, colour.get()), 0) << c.what;
    EXPECT_EQ(engine->planeCount, c.planeCount) << c.what;
    ASSERT_EQ(enc->rows.size(), 2u) << c.what;
    EXPECT_EQ(enc->rows[0].slots, 6) << c.what;
    EXPECT_EQ(enc->rows[0].firstColour, c.firstColour) << c.what;
    EXPECT_EQ(enc->rows[0].last, 5) << c.what;
    EXPECT_EQ(FirstBytes(enc->rows[1]), c.want) << c.what;
    ASSERT_EQ(renderer->EndPage(), 0);
  }
}

TEST_F(Slots, BlankRowAnnouncedWithoutPlaneRows) {
  engine->fill = nullptr;
  Mode({{0, 300, 300, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 300, 300);
  auto colour = Band(16, 3, 3, 8, 0xFF);
  ASSERT_EQ(Start(nullptr, colour.get()), 0);
  ASSERT_EQ(Receive(nullptr, colour.get()), 0);
  ASSERT_EQ(enc->rows.size(), 3u);
  for (const SentRow& r : enc->rows) {
    EXPECT_EQ(r.last, -1);
    EXPECT_TRUE(r.planes.empty());
  }
}

// The black band (0 = ink) merged into the black slots for the three
// resolution relations.
TEST_F(Slots, BlackMerge) {
  engine->fill = nullptr;
  struct Case {
    const char* what;
    std::initializer_list<ModePlane> planes;
    uint16_t gdiX, gdiY;
    USHORT blackWidth, blackRows;  // per colour row
    std::vector<std::vector<uint8_t>> want;  // black slots of the first row
  } cases[] = {
      // Two source rows into the black plane's two sample rows.
      {"same x and y", {{0, 600, 600, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 600, 600, 16, 2,
       {{0x80, 0x00}, {0x00, 0x01}}},
      // Both source rows ORed into the plane's one row.
      {"half y", {{0, 600, 300, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 600, 600, 16, 2,
       {{0x80, 0x01}}},
      // Every source bit doubled.
      {"double x", {{0, 600, 300, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 300, 300, 8, 1,
       {{0x30, 0x00}}},
  };
  for (const Case& c : cases) {
    enc->rows.clear();
    Mode(c.planes, c.gdiX, 300, 0, c.gdiY);
    auto colour = Band(8, 2, 3, 8, 0xFF);
    auto black = Band(c.blackWidth, USHORT(2 * c.blackRows), 1, 1, 0xFF);
    if (c.blackRows == 2) {
      Row(black.get(), 0)[0] = 0x7F;
      Row(black.get(), 1)[1] = 0xFE;
    } else {
      Row(black.get(), 0)[0] = 0xBF;
    }
    ASSERT_EQ(Start(black.get(), colour.get()), 0) << c.what;
    ASSERT_EQ(Receive(black.get(), colour.get()), 0) << c.what;
    ASSERT_EQ(enc->rows.size(), 2u) << c.what;
    const SentRow& r = enc->rows[0];
    ASSERT_GE(r.planes.size(), c.want.size()) << c.what;
    for (size_t s = 0; s < c.want.size(); ++s) {
      EXPECT_EQ(r.planes[s], c.want[s]) << c.what << " slot " << s;
      EXPECT_EQ(r.dataLengths[s], int(c.want[s].size())) << c.what;
    }
    EXPECT_EQ(enc->rows[1].last, -1) << c.what;  // the second row has no ink
    ASSERT_EQ(renderer->EndPage(), 0);
  }
}

TEST_F(Slots, NegativeSendStopsTheBand) {
  Mode({{0, 300, 300, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 300, 300);
  auto colour = Band(16, 6, 3, 8, 0xFF);
  enc->failAt = 2;
  ASSERT_EQ(Start(nullptr, colour.get()), 0);
  EXPECT_EQ(Receive(nullptr, colour.get()), -7);
  EXPECT_EQ(enc->rows.size(), 2u);
}

TEST_F(Slots, LayoutPastTheRoomRejectedAtPageStart) {
  Mode({{0, 300, 600, 128}, {2, 300, 300, 128}, {3, 300, 300, 128}, {4, 300, 300, 128}, {5, 300, 300, 128},
        {6, 300, 300, 128}},
       300, 300);
  auto colour = Band(16, 2, 3, 8, 0xFF);
  EXPECT_EQ(Start(nullptr, colour.get()), kHalftoneLayoutTooLarge);
}

// With the raster filter the first row of the page is held; a blank band and
// the page end send the held row before going on.
TEST_F(Slots, FilterFlushes) {
  engine->fill = nullptr;
  Mode({{0, 600, 600, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 600, 300, 2);
  auto colour = Band(8, 3, 3, 8, 0xFF);
  auto black = Band(16, 6, 1, 1, 0xFF);
  ASSERT_EQ(Start(black.get(), colour.get()), 0);
  ASSERT_TRUE(renderer->HasFilter());
  ASSERT_EQ(Receive(black.get(), colour.get()), 0);
  EXPECT_EQ(enc->rows.size(), 2u);
  ASSERT_EQ(renderer->ReceiveBlankBand(240), 0);
  EXPECT_EQ(enc->rows.size(), 3u);
  EXPECT_EQ(enc->rows[2].slots, 5);
  EXPECT_EQ(enc->rows[2].firstColour, 2);
  EXPECT_EQ(engine->skipped, 60);
  EXPECT_EQ(calls.back(), "SkipWhiteSpace");

  ASSERT_EQ(renderer->ReceiveBlankBand(240), 0);  // nothing held: no row
  EXPECT_EQ(enc->rows.size(), 3u);
  ASSERT_EQ(Receive(black.get(), colour.get()), 0);
  EXPECT_EQ(enc->rows.size(), 5u);
  ASSERT_EQ(renderer->EndPage(), 0);
  EXPECT_EQ(enc->rows.size(), 6u);
  EXPECT_FALSE(renderer->HasFilter());
}

struct RealEngine : HalftonedPage {
  void SetUp() override {
    Use(std::make_unique<HalftoneEngine>());
    ASSERT_EQ(err, 0);
    Mode({{0, 600, 600, 1}, {2, 300, 300, 32}, {4, 300, 300, 32}, {6, 300, 300, 32}}, 600, 300);
  }
};

// One output row per colour row, white without ink, a black patch in the
// black plane only, and blank bands skipped at the black y resolution.
TEST_F(RealEngine, RowsPerBandAndBlankBands) {
  for (USHORT height : {1, 7, 16}) {
    enc->rows.clear();
    auto colour = Band(24, height, 3, 8, 0xFF);
    auto black = Band(48, USHORT(2 * height), 1, 1, 0xFF);
    ASSERT_EQ(Start(black.get(), colour.get()), 0);
    ASSERT_EQ(Receive(black.get(), colour.get()), 0);
    ASSERT_EQ(enc->rows.size(), height) << height;
    for (const SentRow& r : enc->rows) EXPECT_EQ(r.last, -1) << height;

    enc->rows.clear();
    for (int p = 0; p < 3; ++p) std::memset(Row(colour.get(), 0, p), 0, 8);  // 8 black pixels
    ASSERT_EQ(Receive(black.get(), colour.get()), 0);
    ASSERT_EQ(enc->rows.size(), height);
    const SentRow& r = enc->rows[0];
    ASSERT_EQ(r.slots, 2 + 6);
    ASSERT_EQ(r.planes.size(), 8u);
    EXPECT_EQ(r.planes[0][0], 0xFF);  // 8 colour pixels are 16 black ones
    EXPECT_EQ(r.planes[0][1], 0xFF);
    EXPECT_EQ(r.planes[1][0], 0xFF);
    for (int s = 2; s < 8; ++s) EXPECT_EQ(r.dataLengths[s], 0) << s;

    const int before = engine->skipped;
    ASSERT_EQ(renderer->ReceiveBlankBand(480), 0);
    EXPECT_EQ(engine->skipped - before, 120);
    ASSERT_EQ(renderer->EndPage(), 0);
  }
}

// Pens in use 1: the engine gets the three colour planes and puts ink (under
// the ink limit) in all six slots of a black patch.
TEST_F(RealEngine, ColourPlanesOnly) {
  Mode({{2, 300, 300, 32}, {4, 300, 300, 32}, {6, 300, 300, 32}}, 300, 300);
  auto colour = Band(8, 3, 3, 8, 0x00);
  ASSERT_EQ(Start(nullptr, colour.get()), 0);
  ASSERT_EQ(Receive(nullptr, colour.get()), 0);
  EXPECT_EQ(engine->planeCount, 3);
  ASSERT_EQ(enc->rows.size(), 3u);
  for (const SentRow& r : enc->rows) {
    EXPECT_EQ(r.slots, 6);
    EXPECT_EQ(r.firstColour, 0);
    ASSERT_EQ(r.planes.size(), 6u);
    for (int len : r.dataLengths) EXPECT_GT(len, 0);
  }
}

TEST_F(RealEngine, FailingRowEndsTheEngineBand) {
  auto colour = Band(24, 8, 3, 8, 0xFF);
  auto black = Band(48, 16, 1, 1, 0xFF);
  enc->failAt = 3;
  ASSERT_EQ(Start(black.get(), colour.get()), 0);
  EXPECT_EQ(Receive(black.get(), colour.get()), -7);
  EXPECT_EQ(enc->rows.size(), 3u);
}

}  // namespace
