/*
 * Pins down the contract of the global and local memory calls, which share one set of blocks and
 * handles. A fixed block's handle is its address, while a moveable block has a small handle that
 * must be locked to get an address and can survive resizing and discarding. The tests follow
 * blocks through allocation, locking, reallocation and freeing, and check the last error wherever
 * a return value alone is ambiguous. Later tests cover refused handles, impossible sizes and the
 * memory status figures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include <nt/kernel.h>

namespace {

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(Global, MoveableHandlesFitSixteenBitsAndCountLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, nullptr);
  // Callers may keep a moveable handle in a 16-bit field, so its value must stay below 0x10000.
  EXPECT_LT(uintptr_t(h), 0x10000u);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalFlags(h), 0u);

  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_TRUE(AllZero(p, 100));
  EXPECT_EQ(GlobalLock(h), p);
  // The lock count sits in the low bits of the flags. Two GlobalLock calls give 2, and both return
  // the same address.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);

  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // GlobalUnlock returns FALSE both when the count reaches zero and when it fails, so only the
  // last error tells them apart. The planted error proves that the successful call really writes
  // NO_ERROR.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFlags(h), 0u);

  EXPECT_EQ(GlobalFree(h), nullptr);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// All 2000 blocks are live at once and only their 16-bit values are kept. Each block stores its
// own index, so a handle that led to the wrong block would show up in the second pass.
TEST(Global, ManyMoveableHandlesSurviveASixteenBitField) {
  std::vector<uint16_t> kept;
  std::set<uint16_t> distinct;
  for (int i = 0; i < 2000; ++i) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(h, nullptr);
    ASSERT_LT(uintptr_t(h), 0x10000u);
    kept.push_back(uint16_t(uintptr_t(h)));
    distinct.insert(kept.back());
    *static_cast<int*>(GlobalLock(h)) = i;
    GlobalUnlock(h);
  }
  // A set drops duplicates, so equal sizes mean that no two live blocks share a handle.
  EXPECT_EQ(distinct.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    HGLOBAL h = UlongToHandle(kept[i]);
    EXPECT_EQ(*static_cast<int*>(GlobalLock(h)), int(i));
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
}

TEST(Global, FixedHandleIsThePointer) {
  auto* p = static_cast<uint8_t*>(GlobalAlloc(GPTR, 64));
  ASSERT_NE(p, nullptr);
  // Fixed addresses start where the moveable handle range ends, so a value alone shows which kind
  // it is.
  EXPECT_GE(uintptr_t(p), 0x10000u);
  EXPECT_TRUE(AllZero(p, 64));
  EXPECT_EQ(GlobalLock(p), p);
  EXPECT_EQ(GlobalHandle(p), p);
  EXPECT_EQ(GlobalFlags(p), 0u);  // a fixed block's lock count stays zero
  EXPECT_EQ(GlobalSize(p), 64u);
  SetLastError(ERROR_GEN_FAILURE);
  // Unlocking a fixed block gives FALSE with NO_ERROR, even when repeated locks were never
  // counted. An unlocked moveable block reports ERROR_NOT_LOCKED instead.
  EXPECT_FALSE(GlobalUnlock(p));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  // Local and global memory are one heap.
  EXPECT_EQ(LocalFree(p), nullptr);

  void* l = LocalAlloc(LPTR, 1312);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(AllZero(l, 1312));
  EXPECT_EQ(LocalLock(l), l);
  EXPECT_EQ(LocalSize(l), 1312u);
  EXPECT_EQ(GlobalFree(l), nullptr);
}

TEST(Global, ZeroSizedBlocks) {
  void* fixed = GlobalAlloc(GMEM_FIXED, 0);
  // Even an empty fixed block needs a non-null address, since null means failure and the caller
  // must have something to free.
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalSize(fixed), 0u);
  EXPECT_EQ(GlobalFree(fixed), nullptr);

  // A zero-sized moveable block starts discarded and can be brought back.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, UINT(GMEM_DISCARDED));
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISCARDED));
  EXPECT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalFlags(h), 0u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 16));
  // A locked block is not discarded; an unlocked one is.
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), nullptr);
  GlobalUnlock(h);
  // Discarding drops the memory but not the handle, which stays valid until GlobalFree.
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, UINT(GMEM_DISCARDED));
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Global, ReAllocOfMoveableBlockKeepsHandleAndData) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_NE(h, nullptr);
  std::memcpy(GlobalLock(h), "0123456789", 10);
  GlobalUnlock(h);

  // Unlocked: free to move; the new tail is zeroed on request.
  EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_ZEROINIT), h);
  // This lock is held through the reallocations below, which is what makes them locked cases.
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  EXPECT_TRUE(AllZero(p + 10, 100000 - 10));
  EXPECT_EQ(GlobalHandle(p), h);

  // Locked: it stays where it is unless GMEM_MOVEABLE allows the move.
  EXPECT_EQ(GlobalReAlloc(h, 200000, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // A refused reallocation leaves the block at its old size with its data intact.
  EXPECT_EQ(GlobalSize(h), 100000u);
  EXPECT_EQ(GlobalReAlloc(h, 50, 0), h);  // shrinking in place is always possible
  // The count goes to 2 here and back to 1 on the next line, so the block is still locked when
  // GMEM_MOVEABLE lets it grow.
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 200000, GMEM_MOVEABLE), h);
  // The address must be fetched again because the block may have moved. This lock raises the count
  // to 2, hence the two unlocks below.
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  EXPECT_EQ(GlobalSize(h), 200000u);
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFlags(h), 0u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Global, ReAllocOfFixedBlockMovesOnlyWhenAllowed) {
  auto* p = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 32));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', 32);
  // Moving a fixed block changes its handle, so growth beyond its allocation is refused without
  // GMEM_MOVEABLE.
  EXPECT_EQ(GlobalReAlloc(p, 64, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // Within what it was allocated with, it resizes in place.
  EXPECT_EQ(GlobalReAlloc(p, 8, 0), p);
  EXPECT_EQ(GlobalSize(p), 8u);
  // Growing from 8 back to 32 bytes zeroes bytes 8 to 31, though they held 'x' before the shrink.
  // Byte 7 is the last one kept.
  EXPECT_EQ(GlobalReAlloc(p, 32, GMEM_ZEROINIT), p);
  EXPECT_EQ(p[7], 'x');
  EXPECT_TRUE(AllZero(p + 8, 24));

  auto* q = static_cast<char*>(GlobalReAlloc(p, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);  // a new fixed block: its handle is its new address
  EXPECT_EQ(GlobalSize(q), 4096u);
  EXPECT_EQ(q[7], 'x');
  EXPECT_TRUE(AllZero(q + 32, 4096 - 32));
  // Zero is also the size of an empty block, so the last error is what shows that the old address
  // is no longer known.
  EXPECT_EQ(GlobalSize(p), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalFree(q), nullptr);
}

TEST(Global, LocalCallsShareTheRules) {
  HLOCAL h = LocalAlloc(LHND | LMEM_DISCARDABLE, 20);
  ASSERT_NE(h, nullptr);
  EXPECT_LT(uintptr_t(h), 0x10000u);
  EXPECT_EQ(GlobalFlags(h), UINT(GMEM_DISCARDABLE));
  void* p = LocalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 20));
  // The block is still locked from LocalLock above, so LMEM_MOVEABLE is needed to permit a move.
  // The handle stays the same, but the old address must not be used afterwards.
  EXPECT_EQ(LocalReAlloc(h, 40, LMEM_MOVEABLE | LMEM_ZEROINIT), h);
  EXPECT_EQ(LocalSize(h), 40u);
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_FALSE(LocalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_EQ(LocalFree(h), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(Global, ValuesNeverGivenOutAreRefused) {
  int onStack = 0;
  auto* freed = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 16));
  ASSERT_NE(freed, nullptr);
  auto* inside = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 16));
  ASSERT_NE(inside, nullptr);
  GlobalFree(freed);
  HGLOBAL freedMoveable = GlobalAlloc(GMEM_MOVEABLE, 4);
  GlobalFree(freedMoveable);

  // Covers small values that look like moveable handles, larger ones that look like addresses, a
  // stack address, freed blocks of both kinds and a pointer into the middle of a live block.
  const HGLOBAL bad[] = {UlongToHandle(0x1234), UlongToHandle(0xFFFF), reinterpret_cast<HGLOBAL>(uintptr_t(0x20000)),
                         &onStack, freed, inside + 1, freedMoveable, INVALID_HANDLE_VALUE};
  for (HGLOBAL h : bad) {
    SCOPED_TRACE(uintptr_t(h));
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), UINT(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalHandle(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(LocalFree(h), h);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  // The neighbouring block still frees normally, so the refused calls on inside + 1 did not
  // disturb it.
  EXPECT_EQ(GlobalFree(inside), nullptr);
}

TEST(Global, AbsurdSizesFailCleanly) {
  // This is the largest SIZE_T value, so adding even one byte of bookkeeping to it would wrap to a
  // tiny size.
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(-1)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_T(-1)), nullptr);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_EQ(GlobalReAlloc(h, SIZE_T(-1), GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 8u);
  GlobalFree(h);
}

TEST(MemoryStatus, FiguresClampedToThirtyTwoBits) {
  MEMORYSTATUS s{};
  GlobalMemoryStatus(&s);
  // GlobalMemoryStatus fills in the length itself, whereas GlobalMemoryStatusEx requires the
  // caller to set it first.
  EXPECT_EQ(s.dwLength, sizeof s);
  EXPECT_LE(s.dwMemoryLoad, 100u);
  const SIZE_T fields[] = {s.dwTotalPhys,     s.dwAvailPhys,    s.dwTotalPageFile,
                           s.dwAvailPageFile, s.dwTotalVirtual, s.dwAvailVirtual};
  for (SIZE_T f : fields) EXPECT_LE(f, SIZE_T(0xFFFFFFFFu));
  EXPECT_GT(s.dwTotalPhys, 0u);
  EXPECT_LE(s.dwAvailPhys, s.dwTotalPhys);
  EXPECT_EQ(s.dwTotalVirtual, SIZE_T(0xFFFFFFFFu));

  MEMORYSTATUSEX ex{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&ex));  // dwLength unset
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  // A machine with 2 GB reports the same figure in both structures; one with 16 GB reports
  // 0xFFFFFFFF in the older one.
  EXPECT_EQ(s.dwTotalPhys, SIZE_T(std::min<ULONGLONG>(ex.ullTotalPhys, 0xFFFFFFFFu)));
  EXPECT_GT(ex.ullTotalVirtual, 0xFFFFFFFFull);
  EXPECT_LE(ex.ullAvailVirtual, ex.ullTotalVirtual);
  EXPECT_GE(ex.ullTotalPageFile, ex.ullTotalPhys);
}

}  // namespace
