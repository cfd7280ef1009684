// The raster filter against a per-pixel model of what it must add.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kfilter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels run from the top bit down: x = 10 is byte 1, mask 0x20. An x outside the row reads as
// white, which the mask model relies on at the right edge.
bool Bit(const Bytes& row, int x) { return x >= 0 && size_t(x / 8) < row.size() && (row[x / 8] >> (7 - x % 8)) & 1; }
// Unlike Bit there is no range check, so the caller keeps x inside the row.
void SetBit(Bytes& row, int x) { row[x / 8] |= uint8_t(0x80 >> (x % 8)); }

// One output row as the renderer lays it out: black rows, then colour rows.
struct RowSet {
  // Indexed by slot, with the rows of one plane next to each other.
  std::vector<Bytes> rows;
};

// Slot numbers follow from the row counts. Two black rows and two rows per colour plane put cyan
// at slot 2, magenta at 4 and make 8 slots.
struct Layout {
  int type, relation;
  int blackRows, colourRowsPerPlane;
  int blackBytes, colourBytes;
  int cyanSlot() const { return blackRows; }
  int magentaSlot() const { return blackRows + colourRowsPerPlane; }
  int slots() const { return blackRows + 3 * colourRowsPerPlane; }
};

// The raster handed to the filter, over the test's own buffers.
struct Raster {
  // The rows are copied, so what the filter writes lands here and the page stays as the reference.
  // With tight set, each row is described only from its first to its last non-zero byte: 00 00 3F
  // FF 00 gives firstByte 2 and dataLength 2.
  Raster(const Layout& l, const RowSet& s, bool tight) : bytes(s.rows) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      RasterRow r{bytes[i].data(), uint16_t(bytes[i].size()), 0, uint16_t(bytes[i].size()), 0};
      if (tight) {
        size_t first = bytes[i].size(), last = 0;
        for (size_t k = 0; k < bytes[i].size(); ++k)
          if (bytes[i][k]) {
            first = std::min(first, k);
            last = k + 1;
          }
        // last stays 0 only for a blank row, where first still holds the row size; such a row gets
        // 0 and 0.
        r.firstByte = uint16_t(last ? first : 0);
        r.dataLength = uint16_t(last ? last - first : 0);
      }
      rows.push_back(r);
    }
    q = QZRaster{nullptr, rows.data(), uint16_t(l.slots()), 4, 300, 300};
  }
  // rows points into these buffers and q points into rows. Moving a Raster keeps the vectors'
  // storage and so the pointers; a copy would still point at the source.
  std::vector<Bytes> bytes;
  std::vector<RasterRow> rows;
  QZRaster q;
};

std::vector<PlaneDescriptor> Planes(const Layout& l) {
  // Type 2 has two bit rows per plane and so can hold 3 levels; one bit row holds 2.
  const uint16_t colourLevels = l.type == 2 ? 3 : 2;
  const uint16_t blackLevels = l.type == 2 ? 3 : 2;
  return {{0, blackLevels, 600, 600}, {2, colourLevels, 300, 300}, {4, colourLevels, 300, 300},
          {6, colourLevels, 300, 300}};
}

// Black pixel of the mask at colour resolution, from the input rows of one
// output row.
bool MaskPixel(const Layout& l, const RowSet& s, int x) {
  const Bytes& k0 = s.rows[0];
  // With a single black row both names mean the same row.
  const Bytes& k1 = s.rows[l.blackRows > 1 ? 1 : 0];
  // In type 2 a pixel counts as black only if both of its bit rows are set.
  if (l.relation == 0) return Bit(k0, x) && (l.type != 2 || Bit(k1, x));
  // Two black pixels cover one colour pixel and both must be set: x = 5 needs 10 and 11.
  if (l.relation == 1) return Bit(k0, 2 * x) && Bit(k0, 2 * x + 1);
  auto both = [&](int px) { return Bit(k0, px) && Bit(k1, px); };
  // Each mask word comes from two words of black; an empty one gives nothing.
  const int group = (x / 32) * 64;
  // For x = 40 the group starts at 64: w1 covers 64..95, w2 covers 96..127, and the pixel itself
  // needs 80 and 81. In a 26-byte row the last group starts at 192 and its second word lies wholly
  // past pixel 207, so mask pixels 96..103 stay empty.
  bool w1 = false, w2 = false;
  for (int p = 0; p < 32; ++p) {
    w1 = w1 || both(group + p);
    w2 = w2 || both(group + 32 + p);
  }
  return w1 && w2 && both(2 * x) && both(2 * x + 1);
}

// The rows the filter must give back: the input with the dots added.
std::vector<RowSet> Expected(const Layout& l, const std::vector<RowSet>& in) {
  const int n = int(in.size()), width = l.colourBytes * 8;
  // The whole mask is built first because a dot depends on the rows above and below it.
  std::vector<std::vector<bool>> m(n, std::vector<bool>(width));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < width; ++x) m[y][x] = MaskPixel(l, in[y], x);
  // Black in three rows at one x. The first and last rows of the page have no neighbour on one
  // side and so hold no core.
  auto core = [&](int y, int x) {
    return x >= 0 && x < width && y >= 1 && y + 1 < n && m[y - 1][x] && m[y][x] && m[y + 1][x];
  };
  // Starts from the input, so colour already there survives and dots are only added.
  std::vector<RowSet> out = in;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < width; ++x) {
      // Three cores side by side mean a full 3 x 3 black block around the pixel.
      if (!(core(y, x - 1) && core(y, x) && core(y, x + 1))) continue;
      // Row parity keeps cyan and magenta off each other's rows. With two bit rows per plane only
      // the first one gets the dot.
      if (y % 2 == 0 && x % 2 == 1) SetBit(out[y].rows[l.cyanSlot()], x);
      if (y % 2 == 1 && x % 2 == 0) SetBit(out[y].rows[l.magentaSlot()], x);
    }
  return out;
}

// The same seed gives the same page, so a failure can be repeated from the seed in the trace.
std::vector<RowSet> RandomPage(const Layout& l, int rows, std::mt19937& rng) {
  std::vector<RowSet> page(rows);
  const int blackWidth = l.blackBytes * 8;
  struct Box {
    int x0, x1, y0, y1;
  };
  std::vector<Box> boxes;
  // Box widths are drawn in black pixels; the scale keeps them at up to 70 colour pixels in each
  // layout.
  const int scale = l.blackBytes / l.colourBytes;
  for (int i = 0; i < 8; ++i) {
    const int x0 = int(rng() % blackWidth), y0 = int(rng() % rows);
    // Boxes are 2 to 11 rows high, and only those of 3 or more have an inside. They may run past
    // the page; the painting loops cut them off.
    boxes.push_back({x0, x0 + 1 + int(rng() % (70 * scale)), y0, y0 + 2 + int(rng() % 10)});
  }
  for (int y = 0; y < rows; ++y) {
    for (int s = 0; s < l.slots(); ++s) page[y].rows.emplace_back(s < l.blackRows ? l.blackBytes : l.colourBytes, 0);
    for (int s = 0; s < l.slots(); ++s) {
      Bytes& r = page[y].rows[s];
      const int width = int(r.size()) * 8;
      for (int k = 0; k < width / 16; ++k) SetBit(r, int(rng() % width));  // sparse noise
      // A box goes into every black row of the output row, since the mask needs the two rows to
      // agree.
      if (s < l.blackRows)
        for (const Box& b : boxes)
          if (y >= b.y0 && y < b.y1)
            for (int x = b.x0; x < b.x1 && x < width; ++x) SetBit(r, x);
    }
  }
  return page;
}

// Checks the bytes exactly, but the reported extent only has to cover the non-zero ones. A dot put
// into a blank tight row therefore forces the filter to widen that row's extent.
void ExpectRow(const Layout& l, const Raster& got, const RowSet& want, int y) {
  for (int s = 0; s < l.slots(); ++s) {
    const RasterRow& r = got.rows[s];
    ASSERT_EQ(got.bytes[s], want.rows[s]) << "row " << y << " slot " << s;
    for (size_t k = 0; k < want.rows[s].size(); ++k)
      if (want.rows[s][k]) {
        ASSERT_GE(k, r.firstByte) << "row " << y << " slot " << s;
        ASSERT_LT(k, size_t(r.firstByte) + r.dataLength) << "row " << y << " slot " << s;
      }
  }
}

// The filter runs one row behind, because a dot needs the row below. Call y hands back row y - 1
// in the raster it was given, and the flush hands back the last row.
void RunAgainstModel(const Layout& l, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<RowSet> page = RandomPage(l, 40, rng);
  const std::vector<RowSet> want = Expected(l, page);
  int dots = 0;
  // Counts changed slot rows, not single dots; without changes the comparison would prove little.
  for (size_t y = 0; y < page.size(); ++y)
    for (int s = 0; s < l.slots(); ++s) dots += want[y].rows[s] != page[y].rows[s];
  ASSERT_GT(dots, 4);  // the page has black areas with an inside
  const auto planes = Planes(l);
  Bytes memory(KFGetBuffSize(l.type, l.blackBytes, l.colourBytes));  // exact: overruns are caught
  ASSERT_EQ(KFInit(memory.data(), l.type, l.relation, planes.data(), l.blackBytes, l.colourBytes, nullptr), 0);
  for (size_t y = 0; y < page.size(); ++y) {
    // Full and tight rows alternate, so both forms meet within one page.
    Raster r(l, page[y], y % 2 == 1);
    const LONG result = KFProcessRaster(memory.data(), &r.q, &r.q, nullptr);
    ASSERT_EQ(result, y == 0 ? 0 : 1);
    if (result == 1) ExpectRow(l, r, want[y - 1], int(y - 1));
  }
  // Filled with the first row, so the flush has to replace that content to match the last row.
  Raster last(l, page.front(), false);
  ASSERT_EQ(KFFlush(memory.data(), &last.q, nullptr), 1);
  ExpectRow(l, last, want.back(), int(page.size() - 1));
  // The held row is already out, so a second flush has nothing to give.
  EXPECT_EQ(KFFlush(memory.data(), &last.q, nullptr), 0);
}

TEST(KFilter, MatchesThePixelModel) {
  const Layout layouts[] = {
      {0, 0, 1, 1, 13, 13},  // one black row at colour resolution
      {0, 1, 1, 1, 26, 13},  // black at double x resolution
      {1, 2, 2, 1, 26, 13},  // black at double x and y resolution
      {2, 0, 2, 2, 12, 12},  // two bit rows per plane
      {0, 0, 1, 1, 32, 32},
  };
  for (const Layout& l : layouts)
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "type " << l.type << " relation " << l.relation << " seed " << seed);
      RunAgainstModel(l, seed);
    }
}

// No flush here: out[y] holds row y - 1, and row 5 stays inside the filter.
TEST(KFilter, SolidAreaGetsAlternatingDotsInsideItsRing) {
  const Layout l{0, 0, 1, 1, 4, 4};
  std::vector<RowSet> page(6);
  for (int y = 0; y < 6; ++y) {
    page[y].rows.assign(4, Bytes(4, 0));
    if (y >= 1 && y <= 4) page[y].rows[0] = {0x3F, 0xFF, 0xC0, 0x00};  // pixels 2..17
  }
  const auto planes = Planes(l);
  Bytes memory(KFGetBuffSize(0, 4, 4));
  KFInit(memory.data(), 0, 0, planes.data(), 4, 4, nullptr);
  std::vector<Raster> out;
  for (int y = 0; y < 6; ++y) {
    out.emplace_back(l, page[y], false);
    KFProcessRaster(memory.data(), &out.back().q, &out.back().q, nullptr);
  }
  // Rows 2 and 3 are the inside; pixels 3..16 inside the ring.
  EXPECT_EQ(out[3].bytes[1], (Bytes{0x15, 0x55, 0x00, 0x00}));  // row 2: cyan on odd pixels 3..15
  // 0x0A sets pixels 4 and 6, 0xAA sets 8 to 14, and 0x80 sets 16.
  EXPECT_EQ(out[4].bytes[2], (Bytes{0x0A, 0xAA, 0x80, 0x00}));  // row 3: magenta on even pixels 4..16
  // These hold rows 0, 1 and 4, which are not black both above and below.
  for (int y : {1, 2, 5})
    for (int s : {1, 2, 3}) EXPECT_EQ(out[y].bytes[s], Bytes(4, 0)) << y << " " << s;
}

TEST(KFilter, BufferSizeFormula) {
  // a' = 104, b' = 56; 3b' + 436 = 604.
  EXPECT_EQ(KFGetBuffSize(0, 100, 50), 604u + 2 * (3 * 56 + 104 + 80));
  EXPECT_EQ(KFGetBuffSize(1, 100, 50), 604u + 2 * (3 * 56 + 2 * 104 + 96));
  EXPECT_EQ(KFGetBuffSize(2, 100, 50), 604u + 2 * 2 * (3 * 56 + 104 + 72));
  // An unknown type gets the common part alone, not an error.
  EXPECT_EQ(KFGetBuffSize(5, 100, 50), 604u);
  EXPECT_EQ(KFGetBuffSize(0, 1, 1), 3 * 8 + 436 + 2 * (3 * 8 + 8 + 80u));  // 1 byte rounds to 8
  // 4 gives 8 and 5 gives 12, which fits rounding up to a multiple of 4 and adding 4.
  EXPECT_EQ(KFGetBuffSize(0, 4, 5), 3 * 12 + 436 + 2 * (3 * 12 + 8 + 80u));
}

TEST(KFilter, UnknownTypeAndEngineState) {
  PlaneDescriptor planes[4] = {};
  // The fill pattern shows whether a refused KFInit wrote to the start of the memory.
  Bytes memory(KFGetBuffSize(0, 8, 8), 0xAB);
  EXPECT_EQ(KFInit(memory.data(), 3, 0, planes, 8, 8, nullptr), KF_BAD_TYPE);
  EXPECT_EQ(memory[0], 0xAB);
  ASSERT_EQ(KFInit(memory.data(), 0, 0, planes, 8, 8, nullptr), 0);
  // Both state calls answer -5 even after a successful KFInit.
  EXPECT_EQ(KFSaveState(memory.data(), 0), -5);
  EXPECT_EQ(KFRestoreState(memory.data(), 0), -5);
}

}  // namespace
