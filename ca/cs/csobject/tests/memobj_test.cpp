// Memory objects: states, codes, alignment and the back pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <nt/memory.h>

#include "csmemobj.h"

namespace {

// The object behind a data pointer, read from the back pointer.
CSMemObject* BackPointer(const unsigned char* data) {
  CSMemObject* obj;
  // The pointer lies directly before the data; memcpy reads it without assuming that the address
  // is aligned.
  std::memcpy(&obj, data - sizeof obj, sizeof obj);
  return obj;
}

// Disposes of the object at scope end, also when a failed ASSERT returns early. It relies on
// CSDisposeMemory deleting the object itself, whereas the member Dispose only empties it, so a
// test may call Dispose first.
struct Obj {
  CSMemObject* p = nullptr;
  ~Obj() {
    if (p) CSDisposeMemory(p);
  }
};

// A zero-size allocation is a state of its own: it locks, has a non-null data address and reports
// size 0, while an empty object answers CSMEM_NOT_ALLOCATED to the same calls.
TEST(CSMemObject, ZeroSizeAllocation) {
  Obj o;
  ASSERT_EQ(CSAllocMemory(0, CSMemAlignNone, &o.p, nullptr), 0);
  unsigned char* data = nullptr;
  ASSERT_EQ(CSLockMemory(o.p, &data), 0);
  EXPECT_NE(data, nullptr);
  ULONG size = 99;
  EXPECT_EQ(CSSizeMemory(o.p, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(CSIsLocked(o.p), CSMEM_LOCKED);
  // The refusal leaves the storage and the lock in place, so the same call succeeds after the
  // unlock.
  EXPECT_EQ(o.p->Dispose(), CSMEM_LOCKED);
  EXPECT_EQ(CSUnlockMemory(o.p), 0);
  EXPECT_EQ(o.p->Dispose(), 0);
  // Empty now.
  EXPECT_EQ(o.p->Dispose(), CSMEM_NOT_ALLOCATED);
  EXPECT_EQ(CSLockMemory(o.p, &data), CSMEM_NOT_ALLOCATED);
  // The failed lock must clear the pointer, which still held the address from the first lock.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(CSSizeMemory(o.p, &size), CSMEM_NOT_ALLOCATED);
}

TEST(CSMemObject, AllocationCodes) {
  Obj o;
  o.p = CSMemObjectFactory(&o);
  ASSERT_NE(o.p, nullptr);
  // The alignments are enumerated from 0 to 5, so 6 is the first value out of range. The object
  // stays empty, which lets the next Allocate succeed.
  EXPECT_EQ(o.p->Allocate(10, CSMemOSAlign(6)), CSMEM_BAD_ALIGNMENT);
  ASSERT_EQ(o.p->Allocate(10, CSMemAlign8), 0);
  EXPECT_EQ(o.p->Allocate(10, CSMemAlign8), CSMEM_ALREADY_ALLOCATED);
  EXPECT_EQ(o.p->ReAllocate(20, CSMemAlign4), CSMEM_ALIGNMENT_DIFFERS);
  EXPECT_EQ(o.p->ReAllocate(20, CSMemOSAlign(9)), CSMEM_BAD_ALIGNMENT);
  // The failures kept alignment 8.
  unsigned char* data = nullptr;
  // CSMemAlignNone asks a held object to keep its alignment, so it does not count as a different
  // one.
  ASSERT_EQ(o.p->ReAllocate(20, CSMemAlignNone), 0);
  ASSERT_EQ(o.p->Lock(&data), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 8, 0u);
  EXPECT_EQ(o.p->ReAllocate(30, CSMemAlignNone), CSMEM_LOCKED);
  EXPECT_EQ(o.p->Unlock(), 0);
  EXPECT_EQ(o.p->Unlock(), CSMEM_NOT_LOCKED);
  EXPECT_EQ(o.p->IsLocked(), 0);
  EXPECT_EQ(o.p->GetUserPointer(), &o);
  EXPECT_EQ(o.p->Valid(), 0);
  EXPECT_EQ(CSValidMemory(nullptr), CSMEM_INVALID);
  EXPECT_EQ(CSDisposeMemory(nullptr), CSMEM_INVALID);
}

TEST(CSMemObject, ReAllocateBetweenHeldAndZeroSize) {
  Obj o;
  ASSERT_EQ(CSAllocMemory(50, CSMemAlign4, &o.p, nullptr), 0);
  // Shrinking to zero does not empty the object: its size can still be read, and it can grow
  // again.
  ASSERT_EQ(CSReAllocMemory(0, CSMemAlignNone, &o.p), 0);
  ULONG size = 1;
  EXPECT_EQ(CSSizeMemory(o.p, &size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(CSReAllocMemory(100, CSMemAlignNone, &o.p), 0);
  EXPECT_EQ(CSSizeMemory(o.p, &size), 0);
  EXPECT_EQ(size, 100u);
  // An empty object takes either.
  Obj e;
  e.p = CSMemObjectFactory(nullptr);
  // On an empty object ReAllocate acts as a first allocation, for zero bytes as well as for eight.
  EXPECT_EQ(e.p->ReAllocate(0, CSMemAlignNone), 0);
  EXPECT_EQ(e.p->Dispose(), 0);
  EXPECT_EQ(e.p->ReAllocate(8, CSMemAlign2), 0);
  EXPECT_EQ(CSSizeMemory(e.p, &size), 0);
  EXPECT_EQ(size, 8u);
}

TEST(CSMemObject, AlignmentAndBackPointerAcrossGrowth) {
  for (CSMemOSAlign align : {CSMemAlignNone, CSMemAlign1, CSMemAlign2, CSMemAlign4, CSMemAlign8, CSMemAlign64}) {
    // Indexed by the enumerator's value, not by a byte count: CSMemAlign8 is 4 and finds 8 here.
    // For the first two entries the remainder check holds for any address.
    static const unsigned kBytes[] = {1, 1, 2, 4, 8, 64};
    Obj o;
    int owner = 0;
    ASSERT_EQ(CSAllocMemory(100, align, &o.p, &owner), 0);
    unsigned char* data = nullptr;
    ASSERT_EQ(CSLockMemory(o.p, &data), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % kBytes[align], 0u) << align;
    EXPECT_EQ(BackPointer(data), o.p);
    for (int i = 0; i < 100; ++i) data[i] = uint8_t(i);
    CSUnlockMemory(o.p);
    // Growth moves the block; contents and alignment come along.
    for (ULONG size : {5000u, 100000u, 300u}) {
      // The object must be unlocked at this point, or the call returns CSMEM_LOCKED. The last
      // step, from 100000 to 300, is a shrink, yet no size falls below the 100 patterned bytes, so
      // they must survive each step.
      ASSERT_EQ(CSReAllocMemory(size, CSMemAlignNone, &o.p), 0) << size;
      // The address is fetched again because the one from before the reallocation may be stale.
      ASSERT_EQ(CSLockMemory(o.p, &data), 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % kBytes[align], 0u) << align << " " << size;
      EXPECT_EQ(BackPointer(data), o.p);
      for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], uint8_t(i)) << align << " " << size;
      void* user = nullptr;
      // This lookup starts from the data address rather than the object, so it also depends on the
      // back pointer having been renewed.
      EXPECT_EQ(CSGetUserPointer(data, &user), 0);
      EXPECT_EQ(user, &owner);
      ULONG got = 0;
      EXPECT_EQ(CSSizeMemory(o.p, &got), 0);
      EXPECT_EQ(got, size);
      CSUnlockMemory(o.p);
    }
    EXPECT_EQ(CSValidMemory(o.p), 0);
  }
}

// Unlike the member Dispose, CSDisposeMemory does not stop at a lock: the code only reports it.
// The pointer dangles afterwards, hence a plain pointer here, since Obj would dispose of it a
// second time.
TEST(CSMemObject, DisposeOfALockedObjectDeletesItAllTheSame) {
  CSMemObject* p = nullptr;
  ASSERT_EQ(CSAllocMemory(64, CSMemAlign8, &p, nullptr), 0);
  unsigned char* data = nullptr;
  ASSERT_EQ(CSLockMemory(p, &data), 0);
  // The storage goes with the object (the sanitizer sees any leak).
  EXPECT_EQ(CSDisposeMemory(p), CSMEM_LOCKED);
}

TEST(CSMemObject, Copy) {
  Obj a, b, z;
  ASSERT_EQ(CSAllocMemory(4, CSMemAlignNone, &a.p, nullptr), 0);
  ASSERT_EQ(CSAllocMemory(6, CSMemAlignNone, &b.p, nullptr), 0);
  ASSERT_EQ(CSAllocMemory(0, CSMemAlignNone, &z.p, nullptr), 0);
  unsigned char* d = nullptr;
  CSLockMemory(a.p, &d);
  std::memcpy(d, "\x01\x02\x03\x04", 4);
  CSUnlockMemory(a.p);
  CSLockMemory(b.p, &d);
  std::memset(d, 0xEE, 6);
  CSUnlockMemory(b.p);
  // The argument is the source. Its 4 bytes replace the first 4 of 6, and the last two keep their
  // 0xEE.
  ASSERT_EQ(b.p->Copy(a.p), 0);
  CSLockMemory(b.p, &d);
  EXPECT_EQ(std::memcmp(d, "\x01\x02\x03\x04\xEE\xEE", 6), 0);
  CSUnlockMemory(b.p);
  EXPECT_EQ(b.p->IsLocked(), 0);
  EXPECT_EQ(a.p->IsLocked(), 0);
  // A destination of zero size is no error, although the source has 4 bytes; a source without
  // storage is one.
  EXPECT_EQ(z.p->Copy(a.p), 0);
  Obj empty;
  empty.p = CSMemObjectFactory(nullptr);
  EXPECT_EQ(b.p->Copy(empty.p), CSMEM_NOT_ALLOCATED);
}

TEST(CSMemObject, HeapAndFreeMemory) {
  EXPECT_EQ(CSValidHeap(), 0);
  EXPECT_GT(CSGetFreeMemory(), 0u);
}

// Freed storage of one size and alignment comes back for another pair that
// asks the heap for as many bytes (100 bytes without alignment, 99 at 2,
// 97 at 4 and 93 at 8 all take 108; 40 at 64 takes 111): each answer is
// still that of fresh storage.
TEST(CSMemObject, ReusedStorageAnswersAsNew) {
  // The heap request is the size, 8 bytes of back pointer and the alignment less one: 93 + 8 + 7 =
  // 108, and 40 + 8 + 63 = 111. Neighbouring cases thus ask for equal totals with different pairs,
  // and the second round meets storage left by the first.
  struct Case {
    ULONG size;
    CSMemOSAlign align;
  } cases[] = {{100, CSMemAlignNone}, {99, CSMemAlign2}, {97, CSMemAlign4}, {93, CSMemAlign8},
               {100, CSMemAlignNone}, {40, CSMemAlign64}, {40, CSMemAlign64}, {99, CSMemAlign2}};
  static constexpr ULONG kAlignBytes[] = {1, 1, 2, 4, 8, 64};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.size << " at " << c.align);
      // Declared inside the loop, so its storage is released before the next case allocates.
      Obj o;
      ASSERT_EQ(CSAllocMemory(c.size, c.align, &o.p, &o), 0);
      ULONG size = 0;
      EXPECT_EQ(CSSizeMemory(o.p, &size), 0);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(CSValidMemory(o.p), 0);
      unsigned char* data = nullptr;
      ASSERT_EQ(CSLockMemory(o.p, &data), 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % kAlignBytes[c.align], 0u);
      EXPECT_EQ(BackPointer(data), o.p);
      void* user = nullptr;
      EXPECT_EQ(CSGetUserPointer(data, &user), 0);
      EXPECT_EQ(user, &o);
      // Overwrites the data to its last byte, so the next user of this storage finds old contents.
      std::memset(data, 0xA5, c.size);
      EXPECT_EQ(CSUnlockMemory(o.p), 0);
    }
  }
}

// Freed storage a thread keeps for reuse goes back to the process heap when
// the thread ends.
TEST(CSMemObject, KeptStorageGoesBackWhenItsThreadEnds) {
  // Addresses kept only to ask the heap about them later; they are not dereferenced. The same one
  // may appear twice, as the third allocation can reuse the first one's storage.
  std::vector<unsigned char*> heapBlocks;
  std::thread worker([&] {
    for (ULONG size : {16u, 200u, 16u}) {
      CSMemObject* obj = nullptr;
      ASSERT_EQ(CSAllocMemory(size, CSMemAlignNone, &obj, nullptr), 0);
      unsigned char* data = nullptr;
      ASSERT_EQ(CSLockMemory(obj, &data), 0);
      // Without alignment the heap block starts with the back pointer.
      unsigned char* block = data - sizeof(void*);
      // Shows that the computed address really is a heap block, 24 bytes for a size of 16. Without
      // this, the final check would pass for a wrong address as well.
      EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), SIZE_T(size + sizeof(void*)));
      CSUnlockMemory(obj);
      EXPECT_EQ(CSDisposeMemory(obj), 0);
      heapBlocks.push_back(block);
    }
  });
  // The join must come before the check: the thread's thread_local destructors, which give the
  // storage back, have finished once it returns.
  worker.join();
  for (unsigned char* b : heapBlocks) EXPECT_EQ(HeapSize(GetProcessHeap(), 0, b), SIZE_T(-1));
}

}  // namespace
