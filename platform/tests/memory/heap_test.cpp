/*
 * Checks the heap calls on the process heap and on private heaps: sizes, zeroing, resizing,
 * ownership and refusal of bad arguments. A heap accepts only pointers to its own live blocks, and
 * destroying a private heap releases what is left in it. HeapSize serves throughout as the test of
 * whether a block is still known, with SIZE_T(-1) meaning that it is not. The last test repeats
 * this with thousands of blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <nt/kernel.h>

namespace {

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(Heap, ProcessHeapAllocatesZeroedAndReAllocates) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 100));
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  std::memcpy(p, "abc", 3);

  // In place only: shrinking works, growing past the block does not.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1000), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // The failed growth must leave the block as it was, since the caller still owns it.
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);

  auto* q = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "abc", 3), 0);
  // Zeroing starts at the current size of 10, not at the original 100, so bytes 10 to 4999 must
  // all be clear.
  EXPECT_TRUE(AllZero(q + 10, 5000 - 10));
  EXPECT_EQ(HeapSize(heap, 0, q), 5000u);
  // Without the in-place flag the block may move or stay. The old address is dead only if it
  // moved.
  if (q != p) {
    EXPECT_EQ(HeapSize(heap, 0, p), SIZE_T(-1));
  }

  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_FALSE(HeapFree(heap, 0, q));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

TEST(Heap, PrivateHeapOwnsItsBlocksAndFreesThemWhenDestroyed) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  EXPECT_NE(heap, GetProcessHeap());
  void* blocks[50];
  for (auto& b : blocks) {
    b = HeapAlloc(heap, 0, 1000);
    ASSERT_NE(b, nullptr);
  }
  // A block of one heap is not another heap's.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, blocks[0]), SIZE_T(-1));
  // Refusal must leave the block intact, because its real heap frees it on the next line.
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, blocks[0]));
  EXPECT_TRUE(HeapFree(heap, 0, blocks[0]));

  // The others go with the heap (the leak checker would see them otherwise).
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(HeapAlloc(heap, 0, 10), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // This block was never freed on its own; it became unknown when its heap was destroyed.
  EXPECT_EQ(HeapSize(heap, 0, blocks[1]), SIZE_T(-1));

  // The process heap cannot be destroyed, and it must still allocate after the attempt.
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  EXPECT_NE(HeapAlloc(GetProcessHeap(), 0, 1), nullptr);
}

TEST(Heap, FixedSizeHeapRefusesWhatExceedsItsMaximum) {
  HANDLE heap = HeapCreate(0, 0, 4096);
  ASSERT_NE(heap, nullptr);
  void* a = HeapAlloc(heap, 0, 3000);
  ASSERT_NE(a, nullptr);
  // With 3000 bytes in use, another 2000 would make 5000 and pass the limit of 4096.
  EXPECT_EQ(HeapAlloc(heap, 0, 2000), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, 0, a, 5000), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, a));
  // Succeeds only because freeing the first block gave its 3000 bytes back to the heap's
  // allowance. HeapDestroy releases this block.
  EXPECT_NE(HeapAlloc(heap, 0, 4000), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
  // An initial size above the maximum is refused.
  EXPECT_EQ(HeapCreate(0, 8192, 4096), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Heap, BadHeapsAndPointersAreRefused) {
  int onStack = 0;
  const HANDLE badHeaps[] = {nullptr, UlongToHandle(4), reinterpret_cast<HANDLE>(&onStack), INVALID_HANDLE_VALUE};
  for (HANDLE h : badHeaps) {
    SCOPED_TRACE(uintptr_t(h));
    EXPECT_EQ(HeapAlloc(h, 0, 10), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HeapFree(h, 0, &onStack));
    EXPECT_EQ(HeapSize(h, 0, &onStack), SIZE_T(-1));
    EXPECT_EQ(HeapReAlloc(h, 0, &onStack, 10), nullptr);
  }
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<char*>(HeapAlloc(heap, 0, 16));
  // Only the start of a block identifies it, so a pointer one byte inside is refused and the block
  // can still be freed below.
  EXPECT_FALSE(HeapFree(heap, 0, p + 1));
  EXPECT_EQ(HeapReAlloc(heap, 0, &onStack, 10), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(HeapAlloc(heap, 0, SIZE_T(-1)), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

// Thousands of live blocks, freed in a random order: each block stays found
// with its own size while its neighbours in the heap's table come and go,
// and a freed one is no longer known.
TEST(Heap, ManyBlocksStayFoundWhileOthersAreFreed) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  struct Live {
    void* p;
    SIZE_T size;
  };
  std::vector<Live> blocks;
  for (SIZE_T i = 0; i < 5000; ++i) {
    // Sizes run from 1 to 300 and differ between neighbours: index 0 gives 1, index 1 gives 38 and
    // index 9 gives 34. A lookup that found the wrong block would therefore usually report a wrong
    // size.
    const SIZE_T size = 1 + (i * 37) % 300;
    void* p = HeapAlloc(heap, 0, size);
    ASSERT_NE(p, nullptr);
    blocks.push_back({p, size});
  }
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  std::shuffle(blocks.begin(), blocks.end(), random);
  // 2623 of the 5000 blocks are freed, leaving 2377 to be checked and then grown.
  const size_t freed = blocks.size() / 2 + 123;
  for (size_t i = 0; i < freed; ++i) ASSERT_TRUE(HeapFree(heap, 0, blocks[i].p));
  // No allocation since: no freed address can belong to a new block yet.
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(HeapSize(heap, 0, blocks[i].p), i < freed ? SIZE_T(-1) : blocks[i].size);
  }
  for (size_t i = freed; i < blocks.size(); ++i) {
    void* p = HeapReAlloc(heap, 0, blocks[i].p, blocks[i].size + 1000);
    ASSERT_NE(p, nullptr);
    // The new address must replace the old one, since growing may move the block.
    blocks[i] = {p, blocks[i].size + 1000};
  }
  // Checked in a separate pass, so that damage done to one block by a later reallocation is seen
  // too.
  for (size_t i = freed; i < blocks.size(); ++i) ASSERT_EQ(HeapSize(heap, 0, blocks[i].p), blocks[i].size);
  EXPECT_TRUE(HeapDestroy(heap));
}

}  // namespace
