// Sub-blocks, surfaces, the raster-operation table and 16-bit clipping.
#include <gtest/gtest.h>

#include <cstdint>

#include <csmemblk.h>

#include "ddi_clip16.h"
#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_rop.h"
#include "ddi_subblocks.h"
#include "ddi_surface.h"
#include "recording.h"
#include "rop3_formulas.h"

using kmhalf::Bytes;

namespace {

// A packet's pieces stored in the job block as the receiver leaves them.
struct Stored {
  ddi_test::Job job;
  std::vector<Bytes> pieces;
  // The pieces are taken by value because the job block stores bare pointers to their bytes. This
  // struct owns those buffers, so they must not be resized while the job can still read them.
  explicit Stored(std::vector<Bytes> p) : pieces(std::move(p)) {
    JOBBLOCK* jb = job.jb();
    for (auto& piece : pieces) {
      jb->pieces[jb->pieceCount] = piece.data();
      jb->pieceSizes[jb->pieceCount] = uint32_t(piece.size());
      ++jb->pieceCount;
    }
    // Rewound only after the pieces are in place, so that the first unpack call starts at the
    // first byte of piece 0.
    ResetReadCursor(jb);
  }
  // Members are destroyed in reverse order, so the pieces go before the job. Clearing the count
  // first keeps the job's teardown from following pointers into freed buffers.
  ~Stored() { job.jb()->pieceCount = 0; }
  DeviceContext* dc() { return job.dc(); }
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Rectangles are numbered across blocks: with three in the first block, index 3 is the first of
// the second block. Coordinates are held to 16 bits, so -40000 reads back as -32768 and 40000 as
// 32767. An index equal to the total, or a null clip object, gives nullptr.
TEST(SubBlocks, TwoClipBlocksFormOneClipObject) {
  std::vector<kmhalf::Rect> three = {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 3}};
  std::vector<kmhalf::Rect> two = {{-40000, 5, 40000, 6}, {7, 8, 9, 10}};
  Stored s({Cat({kmhalf::ClipSubBlock(three), kmhalf::ClipSubBlock(two)})});
  OURCLIPOBJ* clip = nullptr;
  ASSERT_EQ(UnpackClipObj(s.dc(), &clip), 1);
  EXPECT_EQ(clip->total, 5u);
  EXPECT_EQ(clip->blocks, 2);
  QZRECT r;
  ASSERT_NE(GetClipRect(clip, 3, &r), nullptr);
  EXPECT_EQ(r.left, -32768);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 32767);
  ASSERT_NE(GetClipRect(clip, 4, &r), nullptr);
  EXPECT_EQ(r.bottom, 10);
  EXPECT_EQ(GetClipRect(clip, 5, &r), nullptr);
  EXPECT_EQ(GetClipRect(nullptr, 0, &r), nullptr);
  FreeClipObj(clip);
  EXPECT_EQ(s.job.jb()->readPiece, 1);  // consumed to the end
}

// Each case corrupts one count or length in an otherwise valid block. The unpacker must return 0
// and report -3 exactly once, instead of reading past the piece.
TEST(SubBlocks, CountsBeyondThePieceAreRefused) {
  Bytes clip = kmhalf::ClipSubBlock({{0, 0, 1, 1}});
  Bytes badCount = clip;
  // One rectangle takes 16 bytes, so a count of two would need 49 bytes where the piece has 33.
  ddi::Put32(&badCount[13], 2);  // two rectangles in a 33-byte block
  Bytes badLength = clip;
  ddi::Put32(&badLength[9], 1000);
  Bytes path = kmhalf::PathSubBlock({{{0, 0}, {16, 0}, {}}});
  Bytes badRecords = path;
  ddi::Put32(&badRecords[4], 3);
  Bytes badExtra = path;
  // Multiplied by 4 or 8, this count wraps to 0 in 32 bits, so a size check made in 32-bit
  // arithmetic would let it through.
  ddi::Put32(&badExtra[12 + 20], 0x40000000);
  for (const Bytes& b : {badCount, badLength}) {
    Stored s({b});
    OURCLIPOBJ* out = nullptr;
    EXPECT_EQ(UnpackClipObj(s.dc(), &out), 0);
    EXPECT_EQ(s.job.seams.errors, std::vector<LONG>{-3});
  }
  for (const Bytes& b : {badRecords, badExtra}) {
    Stored s({b});
    OURPATHOBJ* out = nullptr;
    EXPECT_EQ(UnpackPathObj(s.dc(), &out), 0);
    EXPECT_EQ(s.job.seams.errors, std::vector<LONG>{-3});
  }
  // A block of another kind also returns 0 but reports no error, which tells "no clip block here"
  // apart from a damaged one.
  Stored wrongKind({path});
  OURCLIPOBJ* out = nullptr;
  EXPECT_EQ(UnpackClipObj(wrongKind.dc(), &out), 0);
  EXPECT_TRUE(wrongKind.job.seams.errors.empty());
}

kmhalf::Surface Surf(int w, int h, int stride, uint32_t format, Bytes bits) {
  kmhalf::Surface s;
  s.width = w;
  s.height = h;
  s.stride = stride;
  s.format = format;
  s.bits = std::move(bits);
  return s;
}

// The unpacked surface does not copy its bits: it points straight into the stored piece, so that
// piece must outlive the surface object. Without colours the table pointer stays null.
TEST(SubBlocks, SurfaceWithoutColoursTakes48BytesThenItsBits) {
  kmhalf::Surface surf = Surf(2, 1, 4, kBmf8, {1, 2, 0, 0});
  Stored s({kmhalf::SurfaceHeader(surf, 1), surf.bits});
  EXPECT_EQ(s.pieces[0].size(), 48u);
  OURSURFOBJ* out = nullptr;
  ASSERT_EQ(UnpackSurfObj(s.dc(), &out, 0), 1);
  EXPECT_EQ(out->bits, s.pieces[1].data());
  EXPECT_EQ(out->colorTable, nullptr);
  FreeSurfObj(out);
  // A stride that does not hold the width, or lines beyond the bits.
  for (auto bad : {Surf(5, 1, 4, kBmf8, {0, 0, 0, 0}), Surf(2, 2, 4, kBmf8, {0, 0, 0, 0})}) {
    // In the first case five 8-bit pixels need 5 bytes but the stride is 4. In the second, two
    // lines of 4 bytes need 8 but only 4 are present.
    Stored t({kmhalf::SurfaceHeader(bad, 1), bad.bits});
    EXPECT_EQ(UnpackSurfObj(t.dc(), &out, 1), 0);
    EXPECT_EQ(t.job.seams.errors, std::vector<LONG>{-3});
  }
}

// Read little-endian, the pixels are 0x7FFF and 0x0001. Three full 5-bit fields become 255 each,
// and a lone 1 in the lowest field becomes 8 in the first byte. Two pixels take 6 bytes, which the
// copy's stride rounds up to 8. The widened lines do not fit the source buffer, so the result is a
// pool copy that is given back with the same pool.
TEST(Surfaces, SixteenBitPixelsWidenTo24) {
  CSMemCollection pool;
  uint8_t bits[4] = {0xFF, 0x7F, 0x01, 0x00};
  OURSURFOBJ s{};
  s.width = 2;
  s.height = 1;
  s.bits = bits;
  s.bitsSize = 4;
  s.stride = -4;
  s.format = kBmf16;
  OURSURFOBJ* copy = FixSurf(&s, &pool);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->format, kBmf24);
  EXPECT_EQ(copy->stride, 8);
  EXPECT_EQ(Bytes(copy->bits, copy->bits + 6), (Bytes{255, 255, 255, 8, 0, 0}));
  FreeFixSurfCopy(copy, &pool);
}

TEST(Surfaces, TopDown24BitWithSwapComesOutBottomUpAndSwapped) {
  // 2x2, stride 8: line 0 = A B, line 1 = C D.
  Bytes bits = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  OURSURFOBJ s{};
  s.width = 2;
  s.height = 2;
  s.bits = bits.data();
  s.bitsSize = 16;
  s.stride = 8;
  s.format = kBmf24;
  s.flags = 1;
  s.swap = 1;
  // A null result means the surface was changed in place, so no pool is needed.
  EXPECT_EQ(FixSurf(&s, nullptr), nullptr);
  EXPECT_EQ(bits, (Bytes{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.swap, 0u);
}

// Dropping every fourth byte moves the second pixel from offset 4 to offset 3. The output never
// outgrows the input, so the work can be done in place. The stride stays 8 because 6 bytes round
// up to it. An unknown format such as 9 has a bit count of 0.
TEST(Surfaces, ThirtyTwoBitNarrowsInPlaceAndFormatsMapToBitCounts) {
  Bytes bits = {1, 2, 3, 99, 4, 5, 6, 99};
  OURSURFOBJ s{};
  s.width = 2;
  s.height = 1;
  s.bits = bits.data();
  s.bitsSize = 8;
  s.stride = 8;
  s.format = kBmf32;
  FixSurf(&s, nullptr);
  EXPECT_EQ(s.format, kBmf24);
  EXPECT_EQ(s.stride, 8);
  EXPECT_EQ(Bytes(bits.begin(), bits.begin() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(BMFtoBPP(kBmf4Rle), 4);
  EXPECT_EQ(BMFtoCompression(kBmf4Rle), 2);
  EXPECT_EQ(BMFtoCompression(kBmf8Rle), 1);
  EXPECT_EQ(BMFtoBPP(9), 0);
}

TEST(Rop3Table, EveryEntryIsItsIndexAndItsFormulaGivesIt) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(dwRop3Table[i] >> 16, uint32_t(i));
    char formula[14];
    render24::Rop3Formula(uint8_t(i), formula);
    // 0xF0, 0xCC and 0xAA list all eight combinations of pattern, source and destination bits, so
    // evaluating a formula on them yields its own operation code. A plain source copy, for
    // example, gives 0xCC.
    EXPECT_EQ(render24::EvaluateRop3Bits(formula, 0xF0, 0xCC, 0xAA), i) << formula;
  }
  EXPECT_EQ(dwRop3Table[0xCC], 0x00CC0020u);
  EXPECT_EQ(dwRop3Table[0xF0], 0x00F00021u);
  EXPECT_EQ(dwRop3Table[0xAA], 0x00AA0029u);
  // The low byte of a ROP4 is the foreground operation and the high byte the background: 0xAAF0
  // splits into 0xF0 and 0xAA.
  EXPECT_EQ(dwROP4toROP3_FG(0xAAF0), 0x00F00021u);
  EXPECT_EQ(dwROP4toROP3_BG(0xAAF0), 0x00AA0029u);
}

std::vector<std::pair<int, int>> Pts(const QZPOINT* p, int n) {
  std::vector<std::pair<int, int>> v;
  for (int i = 0; i < n; ++i) v.emplace_back(p[i].x, p[i].y);
  return v;
}

// An end outside the square is clamped coordinate by coordinate, and the points where the line
// crosses the border go between the ends. For (0,-40000) to (40000,0) the line is y = x - 40000,
// so it enters at x = 7232 on the top edge and leaves at y = -7233 on the right. Repeated points
// are kept.
TEST(Clip16, SegmentsIntoThe16BitSquare) {
  struct Case {
    POINTL a, b;
    std::vector<std::pair<int, int>> want;
  } cases[] = {
      {{0, 0}, {70000, 0}, {{0, 0}, {32767, 0}, {32767, 0}}},
      {{-70000, 10}, {70000, 10}, {{-32768, 10}, {-32768, 10}, {32767, 10}, {32767, 10}}},
      {{0, -40000}, {40000, 0}, {{0, -32768}, {7232, -32768}, {32767, -7233}, {32767, 0}}},
      {{32767, -40000}, {32767, 0}, {{32767, -32768}, {32767, -32768}, {32767, 0}}},
      {{5, 6}, {7, 8}, {{5, 6}, {7, 8}}},
      // The widest 32-bit diagonal meets two corners.
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {{-32768, -32768}, {-32768, -32768}, {32767, 32767}, {32767, 32767}}},
      // Segments that miss the square bend round the corner they pass, so
      // their pressed path never cuts across the square.
      {{1000000, -40000}, {-40000, 1000000}, {{32767, -32768}, {32767, 32767}, {-32768, 32767}}},
      {{-100000, 1000}, {1000, -100000}, {{-32768, 1000}, {-32768, -32768}, {1000, -32768}}},
      {{40000, 0}, {50000, 10}, {{32767, 0}, {32767, 10}}},
      {{40000, -40000}, {50000, -50000}, {{32767, -32768}, {32767, -32768}}},
  };
  for (const Case& c : cases) {
    // Four is the largest result: two clamped ends and two crossings.
    QZPOINT out[4];
    int n = 0;
    ClipLineSegment32To16(&c.a, &c.b, out, &n);
    EXPECT_EQ(Pts(out, n), c.want) << c.a.x << "," << c.a.y;
  }
  LINESEG seg{{0, -40000}, {40000, 0}};
  POINTL cross[2];
  ASSERT_EQ(FindIntersections(&seg, cross), 2);
  EXPECT_EQ(cross[0].x, 7232);
  EXPECT_EQ(cross[1].y, -7233);
  // Sixteen units make one pixel and halves round away from zero: 24 is 1.5 and gives 2, -8 is
  // -0.5 and gives -1, while 7 falls short of a half and gives 0.
  EXPECT_EQ(Round28_4to32(24), 2);
  EXPECT_EQ(Round28_4to32(-24), -2);
  EXPECT_EQ(Round28_4to32(23), 1);
  EXPECT_EQ(Round28_4to32(8), 1);
  EXPECT_EQ(Round28_4to32(7), 0);
  EXPECT_EQ(Round28_4to32(-8), -1);
}

TEST(Clip16, PathsBecomePolygons) {
  CSMemCollection pool;
  // (0,0)-(16,0)-(16,16)-(0,16) connected, then a record that starts apart.
  Bytes path = kmhalf::PathSubBlock({{{0, 0}, {16, 0}, {{1, 1}}}, {{16, 0}, {16, 16}, {}}, {{16, 16}, {0, 16}, {}},
                                     {{160, 160}, {320, 160}, {}}});
  Stored s({path});
  OURPATHOBJ* obj = nullptr;
  ASSERT_EQ(UnpackPathObj(s.dc(), &obj), 1);
  int polygons = 0;
  int* counts = nullptr;
  QZPOINT* points = nullptr;
  // A record that starts where the last one ended continues the polygon, and the shared point is
  // stored once. All polygons lie back to back in one array, so the second starts at points +
  // counts[0]. The first record's extra (1,1) adds no point to the result.
  ProcessPathObj(obj, &polygons, &counts, &points, &pool);
  ASSERT_EQ(polygons, 2);
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(Pts(points, 4), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(Pts(points + 4, 2), (std::vector<std::pair<int, int>>{{10, 10}, {20, 10}}));
  FreePathObj(obj);
}

}  // namespace
