/*
 * Tests the table walk and the removal of entries on plain byte vectors, with no section, port or
 * second process involved. Most tests start from a well-formed table, damage or remove entries
 * through the view, and check how many entries the walk still counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "port_table.h"

namespace {

using namespace vcomm;

// A table of n well-formed entries with process ids 100, 101, ...
std::vector<uint8_t> Made(uint32_t n) {
  std::vector<uint8_t> bytes(kSectionSize, 0);
  TableView t(bytes.data());
  for (uint32_t i = 0; i < n; ++i) {
    t.Set(i, kFileHandle, 0x40 + 4 * i);
    t.Set(i, kProcessId, 100 + i);
    t.Set(i, kEndOffset, (i + 1) * kEntrySize);
    t.Set(i, kStride, kEntrySize);
    // With three entries the links are 72, 108 and 0.
    t.Set(i, kNext, i + 1 < n ? (i + 2) * kEntrySize : 0);
  }
  return bytes;
}

TEST(TableView, WordsAreLittleEndian) {
  std::vector<uint8_t> bytes(kSectionSize, 0);
  TableView t(bytes.data());
  t.Set(1, kProcessId, 0x12345678);
  // Entry 1 starts at byte 36 and the process id sits 12 bytes into an entry; the lowest byte
  // comes first.
  EXPECT_EQ(bytes[36 + 12], 0x78);
  EXPECT_EQ(bytes[36 + 15], 0x12);
  EXPECT_EQ(t.Get(1, kProcessId), 0x12345678u);
}

// A wrong stride or end offset rejects the entry that holds it, so damage in entry 2 leaves 2. A
// wrong link rejects only what follows: entry 1 still counts and the result is 2. A link back to
// 36 from entry 3 ends the walk at 4 instead of looping.
TEST(TableView, TheWalkStopsAtWhatSharedMemoryGetsWrong) {
  struct Case {
    const char* what;
    uint32_t entry;
    TableField field;
    uint32_t value;
    uint32_t count;
  } cases[] = {
      {"well formed", 0, kPortIndex, 0, 4},
      {"empty: first process id 0", 0, kProcessId, 0, 0},
      {"bad stride", 2, kStride, 37, 2},
      {"bad end offset", 1, kEndOffset, 4000, 1},
      {"next pointing away", 1, kNext, 0xFFFFFFF0, 2},
      {"next pointing back", 3, kNext, 36, 4},
  };
  for (const Case& c : cases) {
    auto bytes = Made(4);
    TableView t(bytes.data());
    t.Set(c.entry, c.field, c.value);
    EXPECT_EQ(t.Count(), c.count) << c.what;
  }
}

TEST(TableView, AFullViewBoundsTheWalk) {
  auto bytes = Made(kMaxEntries);
  TableView t(bytes.data());
  // 113 entries of 36 bytes take 4068 bytes; one more would end at 4104.
  EXPECT_EQ(kMaxEntries, 113u);
  EXPECT_EQ(t.Count(), kMaxEntries);
  // The last slot claims a successor past the view: the walk still ends.
  t.Set(kMaxEntries - 1, kNext, (kMaxEntries + 1) * kEntrySize);
  EXPECT_EQ(t.Count(), kMaxEntries);
}

TEST(TableView, RemovingCompacts) {
  auto bytes = Made(3);
  TableView t(bytes.data());
  // The second argument is the number of entries before the removal.
  t.Remove(0, 3);
  EXPECT_EQ(t.Count(), 2u);
  EXPECT_EQ(t.Get(0, kProcessId), 101u);
  EXPECT_EQ(t.Get(0, kEndOffset), 36u);
  EXPECT_EQ(t.Get(0, kNext), 72u);
  EXPECT_EQ(t.Get(1, kProcessId), 102u);
  EXPECT_EQ(t.Get(1, kNext), 0u);
  EXPECT_EQ(t.Get(2, kProcessId), 0u);
  t.Remove(1, 2);
  EXPECT_EQ(t.Count(), 1u);
  EXPECT_EQ(t.Get(0, kNext), 0u);
  t.Remove(0, 1);
  EXPECT_EQ(t.Count(), 0u);
  // An end offset that is not zero therefore does not show that a slot is in use; the process id
  // does.
  EXPECT_EQ(t.Get(0, kEndOffset), 36u);  // only the handles and the process id are cleared
}

}  // namespace
