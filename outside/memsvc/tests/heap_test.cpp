/*
 * Tests the heap on 64 KB of ordinary memory, without a shared section or a mutex. Each test gets
 * fresh storage, formatted before its body runs, so handles and names do not carry over. Blocks
 * are reached by handle, and their bytes only through Lock, which is why tests unlock before they
 * free or move a block. Several tests place a second block behind the first to rule out growth in
 * place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "heap.h"

namespace {

using memsvc::Heap;

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(heap.Format()); }
  // Must stay above heap, whose initializer takes the address and size of this vector; members are
  // built in order of declaration.
  std::vector<uint8_t> storage = std::vector<uint8_t>(64 * 1024);
  Heap heap{storage.data(), uint32_t(storage.size())};
};

TEST_F(HeapTest, NewBlocksAreZeroFilledAndApart) {
  const uint32_t a = heap.Alloc(100);
  auto* pa = static_cast<uint8_t*>(heap.Lock(a));
  ASSERT_NE(pa, nullptr);
  // Dirties the chunk, so that a later block reusing it without clearing would show.
  std::memset(pa, 0xAB, 100);
  heap.Unlock(a);
  ASSERT_TRUE(heap.Free(a));
  // The chunk that held the old bytes comes back cleared.
  const uint32_t b = heap.Alloc(100);
  const uint32_t c = heap.Alloc(1);
  ASSERT_NE(b, 0u);
  ASSERT_NE(c, 0u);
  auto* pb = static_cast<uint8_t*>(heap.Lock(b));
  auto* pc = static_cast<uint8_t*>(heap.Lock(c));
  EXPECT_EQ(std::count(pb, pb + 100, 0), 100);
  EXPECT_GE(pc, pb + 100);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pb) % memsvc::kAlign, 0u);
}

TEST_F(HeapTest, ResizeKeepsTheHandleAndTheContents) {
  const uint32_t a = heap.Alloc(16);
  const uint32_t fence = heap.Alloc(16);  // so that a must move to grow
  ASSERT_NE(fence, 0u);
  auto* p = static_cast<char*>(heap.Lock(a));
  // Exactly 16 characters without the terminating zero, so the block is filled to its last byte.
  std::memcpy(p, "sixteen bytes...", 16);
  heap.Unlock(a);
  EXPECT_EQ(heap.ReAlloc(a, 4000), a);
  auto* q = static_cast<char*>(heap.Lock(a));
  // A changed address proves that the block moved, so the checks below cover the copy as well.
  EXPECT_NE(q, p);
  EXPECT_EQ(std::string(q, 16), "sixteen bytes...");
  EXPECT_EQ(std::count(q + 16, q + 4000, 0), 4000 - 16);
  EXPECT_EQ(heap.Size(a), 4000u);
  // Shrinking and growing back within the chunk clears what comes back.
  std::memset(q, 'x', 4000);
  heap.Unlock(a);
  // Bytes 8 to 63 still hold 'x' from the fill above; after growing back to 64 those 56 bytes must
  // read zero.
  EXPECT_EQ(heap.ReAlloc(a, 8), a);
  EXPECT_EQ(heap.ReAlloc(a, 64), a);
  q = static_cast<char*>(heap.Lock(a));
  EXPECT_EQ(std::string(q, 8), "xxxxxxxx");
  EXPECT_EQ(std::count(q + 8, q + 64, 0), 56);
}

TEST_F(HeapTest, ALockedBlockNeitherMovesNorGoes) {
  const uint32_t a = heap.Alloc(20);  // a chunk of 32 data bytes
  // This neighbour takes the space behind a, so growing to 8000 would need a move, which the locks
  // forbid.
  ASSERT_NE(heap.Alloc(32), 0u);
  void* p = heap.Lock(a);
  ASSERT_EQ(heap.Lock(a), p);  // locks nest
  EXPECT_EQ(heap.Locks(a), 2u);
  EXPECT_EQ(heap.ReAlloc(a, 8000), 0u);
  EXPECT_EQ(heap.ReAlloc(a, 32), a);  // room inside its chunk: no move
  EXPECT_FALSE(heap.Free(a));
  // Two locks were taken, so one unlock still leaves the block locked.
  heap.Unlock(a);
  EXPECT_FALSE(heap.Free(a));
  heap.Unlock(a);
  EXPECT_TRUE(heap.Free(a));
  // UnlockAll releases any number of locks.
  const uint32_t b = heap.Alloc(8);
  for (int i = 0; i < 5; ++i) heap.Lock(b);
  EXPECT_TRUE(heap.UnlockAll(b));
  EXPECT_EQ(heap.Locks(b), 0u);
  EXPECT_TRUE(heap.Free(b));
}

TEST_F(HeapTest, StaleAndMadeUpHandlesAreRefused) {
  const uint32_t a = heap.Alloc(8);
  ASSERT_TRUE(heap.Free(a));
  const uint32_t b = heap.Alloc(8);
  // The list holds a freed handle, zero, two made-up values and b with only bit 16 flipped. The
  // last one shows that the upper half of a handle is checked too.
  for (uint32_t bad : {a, 0u, 0xFFFFu, b + 1, b ^ 0x10000u}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(heap.Lock(bad), nullptr);
    EXPECT_FALSE(heap.Free(bad));
    EXPECT_EQ(heap.ReAlloc(bad, 16), 0u);
    EXPECT_EQ(heap.Size(bad), 0u);
  }
  EXPECT_NE(heap.Lock(b), nullptr);
}

TEST_F(HeapTest, FullAreaFailsAndFreedNeighboursMergeAgain) {
  std::vector<uint32_t> blocks;
  while (uint32_t h = heap.Alloc(1000)) blocks.push_back(h);
  // 64 KB has room for at most 65 blocks of 1000 bytes; the bound leaves space for the heap's own
  // bookkeeping.
  ASSERT_GT(blocks.size(), 40u);
  EXPECT_EQ(heap.Alloc(1000), 0u);
  // A size this close to the 32-bit limit would wrap to a small number if anything were added to
  // it unchecked.
  EXPECT_EQ(heap.Alloc(0xFFFFFFFFu), 0u);
  for (uint32_t h : blocks) ASSERT_TRUE(heap.Free(h));
  // One block as large as all of them together fits again.
  EXPECT_NE(heap.Alloc(uint32_t(blocks.size()) * 1000), 0u);
}

TEST_F(HeapTest, NamedEntries) {
  EXPECT_EQ(heap.Named("GLOBAL", false), nullptr);
  memsvc::NamedEntry* g = heap.Named("GLOBAL", true);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(heap.Named("GLOBAL", true), g);
  EXPECT_NE(heap.Named("PORTS", true), g);
  EXPECT_EQ(heap.Named("", true), nullptr);
  // A name of kNameSize characters leaves no room for its terminating zero.
  EXPECT_EQ(heap.Named(std::string(memsvc::kNameSize, 'n').c_str(), true), nullptr);
  // Counting starts at 2 because GLOBAL and PORTS hold two entries already; the refused names must
  // not have taken any.
  for (uint32_t i = 2; i < memsvc::kNamedBlocks; ++i) ASSERT_NE(heap.Named(std::to_string(i).c_str(), true), nullptr);
  EXPECT_EQ(heap.Named("one too many", true), nullptr);
}

TEST(HeapFormat, TooSmallStorageIsRefused) {
  std::vector<uint8_t> small(1024);
  EXPECT_FALSE(Heap(small.data(), uint32_t(small.size())).Format());
}

}  // namespace
