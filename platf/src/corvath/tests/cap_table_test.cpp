#include "cap_table.h"

#include <gtest/gtest.h>

#include "cap_database.h"
#include "cap_image.h"

using namespace captest;

namespace {

// A table over its own record bytes (the file buffer is the record).
struct TableOver {
  explicit TableOver(Bytes b)
      : bytes(std::move(b)),
        table(new CapMemoryStream(bytes.data(), bytes.data() + bytes.size(), bytes.data())) {}
  Bytes bytes;
  CapTable table;
};

// Appends a 2-byte cell value at the end and returns its offset.
int16_t Cell(Bytes& b, uint16_t value) {
  auto at = int16_t(b.size());
  Add16(b, value);
  return at;
}

TEST(CapTable, LinearIndexRowMajor) {
  TableOver t(Table({5, 3, 3, 3}, 0, {}));
  ASSERT_TRUE(t.table.IsValid());
  uint32_t key[] = {1, 2, 0, 1};
  EXPECT_EQ(t.table.LinearIndex(key), 46u);
}

TEST(CapTable, DirectMapper) {
  // Header 4 + 4 + 8 = 16 bytes, 3 entries of 4 bytes: cells start at 28.
  Bytes b = Table({3}, 0, {{0, 28}, {5, 0}, {0, 30}});
  ASSERT_EQ(b.size(), 28u);
  Add16(b, 0x1111);
  Add16(b, 0x2222);
  TableOver t(b);
  ASSERT_TRUE(t.table.IsValid());
  uint16_t v = 0;
  uint32_t k0[] = {0}, k1[] = {1}, k2[] = {2}, k9[] = {9};
  EXPECT_TRUE(t.table.Read(k0, 0, &v, 2));
  EXPECT_EQ(v, 0x1111);
  EXPECT_TRUE(t.table.Read(k2, 0, &v, 2));
  EXPECT_EQ(v, 0x2222);
  EXPECT_FALSE(t.table.Read(k1, 0, &v, 2));  // offset 0: no cell
  EXPECT_EQ(t.table.Aux(k1), 5);
  EXPECT_FALSE(t.table.Read(k9, 0, &v, 2));  // past the entries: no cell
  EXPECT_EQ(t.table.GetError(), 0);
  EXPECT_TRUE(t.table.Exists(k9));  // the mapper is valid; the key has no cell
}

TEST(CapTable, KeyedMapper) {
  Bytes b = Table({2, 4}, 1, {{5, 0, 0}, {6, 1, 0}});
  int16_t c5 = Cell(b, 55), c6 = Cell(b, 66);
  b[20 + 4] = uint8_t(c5);
  b[20 + 10] = uint8_t(c6);
  TableOver t(b);
  ASSERT_TRUE(t.table.IsValid());
  uint16_t v = 0;
  uint32_t k5[] = {1, 1}, k6[] = {1, 2}, k7[] = {1, 3};
  ASSERT_TRUE(t.table.Read(k5, 0, &v, 2));
  EXPECT_EQ(v, 55);
  ASSERT_TRUE(t.table.Read(k6, 0, &v, 2));
  EXPECT_EQ(v, 66);
  EXPECT_FALSE(t.table.Read(k7, 0, &v, 2));
  EXPECT_EQ(t.table.GetError(), 0);
}

TEST(CapTable, RangeMapperStopsAtFirstHigherLow) {
  // Sorted: [0,3] and [10,12]; then an unsorted pair [20,25] before [4,8].
  Bytes b = Table({100}, 2, {{0, 3, 0, 0}, {10, 12, 0, 0}, {20, 25, 0, 0}, {4, 8, 0, 0}});
  int16_t a = Cell(b, 1), c = Cell(b, 2), d = Cell(b, 3), e = Cell(b, 4);
  const size_t first = 16;
  b[first + 6] = uint8_t(a);
  b[first + 14] = uint8_t(c);
  b[first + 22] = uint8_t(d);
  b[first + 30] = uint8_t(e);
  TableOver t(b);
  ASSERT_TRUE(t.table.IsValid());
  struct {
    uint32_t index;
    bool found;
    uint16_t value;
  } cases[] = {{0, true, 1}, {3, true, 1}, {11, true, 2}, {9, false, 0}, {22, true, 3}, {5, false, 0}, {30, false, 0}};
  for (auto& c : cases) {
    uint16_t v = 0;
    uint32_t k[] = {c.index};
    EXPECT_EQ(t.table.Read(k, 0, &v, 2), c.found) << c.index;
    EXPECT_EQ(v, c.value) << c.index;
  }
  EXPECT_EQ(t.table.GetError(), 0);
}

TEST(CapTable, BrokenRecords) {
  // Mapper kind 3: no mapper.
  EXPECT_FALSE(TableOver(Table({2}, 3, {})).table.IsValid());
  // Entries promised past the record.
  Bytes b = Table({2}, 0, {{0, 0}});
  b[12] = 200;
  TableOver truncated(b);
  EXPECT_FALSE(truncated.table.IsValid());
  EXPECT_EQ(truncated.table.GetError(), -4);
  // Sizes promised past the record.
  Bytes dims;
  Add32(dims, 0x40000000);
  TableOver huge(dims);
  EXPECT_FALSE(huge.table.IsValid());
  EXPECT_EQ(huge.table.GetError(), -4);
  // A cell that runs off the end, and one before the record start.
  Bytes c = Table({2}, 0, {{0, 24}, {0, -2}});
  TableOver cells(c);
  ASSERT_TRUE(cells.table.IsValid());
  uint32_t k0[] = {0}, k1[] = {1};
  uint8_t out[8];
  EXPECT_FALSE(cells.table.Read(k0, 0, out, 8));
  EXPECT_EQ(cells.table.GetError(), -4);
  EXPECT_FALSE(cells.table.Read(k1, 0, out, 2));
  EXPECT_EQ(cells.table.GetError(), -4);
}

TEST(CapTable, FromDatabaseRecord) {
  Bytes t = Table({2, 2}, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 36}});
  Add32(t, 0xCAFEF00D);
  captest::WriteFile("C:\\t.qzc", Image({{5, t}}));
  CapDatabase db(u"C:\\t.qzc");
  ASSERT_TRUE(db.IsValid());
  CapTable table(db.SubStream(5, 0));
  ASSERT_TRUE(table.IsValid());
  uint32_t k[] = {1, 1};
  uint32_t v = 0;
  ASSERT_TRUE(table.Read(k, 0, &v, 4));
  EXPECT_EQ(v, 0xCAFEF00Du);
}

}  // namespace
