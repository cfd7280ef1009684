// Blocks, pools and CSObject.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <nt/memory.h>

#include "csmemblk.h"

namespace {

TEST(CSMemBlock, AllocateFreeAndCodes) {
  CSMemBlock b;
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.Lock(), nullptr);
  EXPECT_TRUE(b.Unlock());
  EXPECT_FALSE(b.Valid());
  EXPECT_EQ(b.Free(), CSBLK_EMPTY);
  EXPECT_EQ(b.Allocate(0, 0, __FILE__, __LINE__), CSBLK_ALLOC_FAILED);
  ASSERT_EQ(b.Allocate(32, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(b.Allocate(32, 0, __FILE__, __LINE__), CSBLK_ALLOC_FAILED);
  EXPECT_TRUE(b.Valid());
  unsigned char* p = b.Lock();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(b.Lock(), p);
  EXPECT_EQ(b.Free(), CSBLK_LOCKED);
  EXPECT_EQ(b.ReAllocate(64, 0), CSBLK_LOCKED);
  EXPECT_FALSE(b.Unlock());
  EXPECT_TRUE(b.Unlock());
  EXPECT_TRUE(b.Unlock());  // not locked any more
  EXPECT_EQ(CSMemBlock::GetMemBlockObjPtr(p), &b);
  b.Set(0x5A);
  p = b.Lock();
  for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0x5A);
  b.Unlock();
  EXPECT_EQ(b.ReAllocate(0, 0), CSBLK_ALLOC_FAILED);
  EXPECT_EQ(b.Free(), 0);
  EXPECT_EQ(b.GetSize(), 0u);
  // ReAllocate of an empty block allocates with the options given.
  ASSERT_EQ(b.ReAllocate(16, CSMemNewBlkZero | CSMemNewBlkAlign64), 0);
  p = b.Lock();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  b.Unlock();
}

TEST(CSMemBlock, ZeroFillOnAllocationAndGrowth) {
  CSMemBlock b(100, CSMemNewBlkZero);
  ASSERT_EQ(b.GetSize(), 100u);
  unsigned char* p = b.Lock();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  std::memset(p, 0x77, 100);
  b.Unlock();
  ASSERT_EQ(b.ReAllocate(5000, 0), 0);
  p = b.Lock();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0x77);
  for (int i = 100; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
  b.Unlock();
}

TEST(CSMemBlock, AlignmentOptions) {
  struct Case {
    ULONG options;
    unsigned align;
  } cases[] = {{0, 1}, {2, 2}, {4, 4}, {8, 8}, {64, 64}, {1 | 8, 8}, {2 | 4, 1}, {8 | 64, 1}};
  for (const Case& c : cases) {
    CSMemBlock b(40, c.options);
    unsigned char* p = b.Lock();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u) << c.options;
    b.Unlock();
  }
  // Byte alignment for 2 | 4 is the data right behind the back pointer: a
  // pointer-aligned address, not one raised to 2 or 4 on purpose. Growing
  // keeps the alignment whatever the options argument says.
  CSMemBlock b(40, CSMemNewBlkAlign64);
  ASSERT_EQ(b.ReAllocate(9000, CSMemNewBlkAlign2), 0);
  unsigned char* p = b.Lock();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  b.Unlock();
}

TEST(CSMemBlock, LockInChunks) {
  CSMemBlock b(40, 0);
  unsigned char *w = nullptr, *c0 = nullptr, *c1 = nullptr, *c2 = nullptr;
  b.LockInChunks(&w, 10, &c0, 20, &c1, 5, &c2, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(c0, w);
  EXPECT_EQ(c1, w + 10);
  EXPECT_EQ(c2, w + 30);
  EXPECT_TRUE(b.Unlock());  // locked once, unlocked once
  CSMemBlock empty;
  unsigned char* untouched = reinterpret_cast<unsigned char*>(&b);
  w = c0 = untouched;
  c1 = untouched;
  empty.LockInChunks(&w, 10, &c0, 20, &c1, 0);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(c0, nullptr);
  EXPECT_EQ(c1, untouched);
}

TEST(CSMemCollection, LimitAndWrapAround) {
  CSMemCollection pool(1000);
  CSMemBlock *a = nullptr, *b = nullptr;
  ASSERT_EQ(pool.NewBlockA(600, 0, &a, __FILE__, __LINE__), 0);
  EXPECT_EQ(a->GetCollectionPtr(), &pool);
  EXPECT_EQ(pool.NewBlockA(600, 0, &b, __FILE__, __LINE__), CSBLK_OVER_LIMIT);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(pool.GetAmountAllocated(), 600u);
  EXPECT_EQ(pool.GetAmountFree(), 400u);
  EXPECT_EQ(pool.GetTotalAmount(), 1000u);
  // A shrink gives its bytes back; a growth over the limit is refused.
  ASSERT_EQ(a->ReAllocate(100, 0), 0);
  EXPECT_EQ(pool.GetAmountAllocated(), 100u);
  EXPECT_EQ(a->ReAllocate(1001, 0), CSBLK_OVER_LIMIT);
  EXPECT_EQ(a->GetSize(), 100u);
  EXPECT_EQ(pool.GetAmountAllocated(), 100u);
  // A size that would wrap the 32-bit sum round below the limit.
  EXPECT_EQ(pool.NewBlockA(0xFFFFFF00u, 0, &b, __FILE__, __LINE__), CSBLK_OVER_LIMIT);
  EXPECT_EQ(pool.IncAllocation(0xFFFFFF00u), CSBLK_OVER_LIMIT);
  EXPECT_EQ(pool.GetAmountAllocated(), 100u);
  ASSERT_EQ(pool.DeleteBlock(a), 0);
  EXPECT_EQ(pool.GetAmountAllocated(), 0u);
  ASSERT_EQ(pool.NewBlockA(600, 0, &a, __FILE__, __LINE__), 0);
  ASSERT_EQ(pool.NewBlockA(400, 0, &b, __FILE__, __LINE__), 0);
  EXPECT_EQ(pool.GetAmountFree(), 0u);
  EXPECT_EQ(pool.NewBlockA(0, 0, &b, __FILE__, __LINE__), CSBLK_ALLOC_FAILED);
}

TEST(CSMemCollection, DeleteRules) {
  CSMemCollection pool, other;
  CSMemBlock *a = nullptr, *b = nullptr, *c = nullptr, *x = nullptr;
  ASSERT_EQ(pool.NewBlockA(10, 0, &a, nullptr, 0), 0);
  ASSERT_EQ(pool.NewBlockA(20, 0, &b, nullptr, 0), 0);
  ASSERT_EQ(pool.NewBlockA(30, 0, &c, nullptr, 0), 0);
  ASSERT_EQ(other.NewBlockA(40, 0, &x, nullptr, 0), 0);
  EXPECT_EQ(pool.DeleteBlock(x), CSBLK_NOT_IN_POOL);
  EXPECT_EQ(pool.GetAmountAllocated(), 60u);
  ASSERT_NE(b->Lock(), nullptr);
  EXPECT_EQ(pool.DeleteBlock(b), CSBLK_LOCKED);
  // The others go; the locked one stays with its bytes counted.
  EXPECT_EQ(pool.DeleteAllBlocks(), CSBLK_LOCKED);
  EXPECT_EQ(pool.GetAmountAllocated(), 20u);
  EXPECT_TRUE(b->Valid());
  EXPECT_TRUE(b->Unlock());
  EXPECT_EQ(pool.DeleteAllBlocks(), 0);
  EXPECT_EQ(pool.GetAmountAllocated(), 0u);
  // An unlimited pool counts free virtual memory.
  EXPECT_EQ(other.GetTotalAmount(), other.GetAmountFree() + other.GetAmountAllocated());
}

TEST(CSMemCollection, DeleteBlockPtr) {
  CSMemCollection pool, other;
  unsigned char *p = nullptr, *q = nullptr;
  ASSERT_EQ(pool.NewBlockPtrA(64, CSMemNewBlkZero, &p, nullptr, 0), 0);
  ASSERT_EQ(other.NewBlockPtrA(64, 0, &q, nullptr, 0), 0);
  EXPECT_EQ(p[63], 0);
  EXPECT_EQ(pool.DeleteBlockPtr(q), CSBLK_NOT_IN_POOL);
  // Locked twice: refused, and still locked twice.
  CSMemBlock* block = CSMemBlock::GetMemBlockObjPtr(p);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->Lock(), p);
  EXPECT_EQ(pool.DeleteBlockPtr(p), CSBLK_LOCKED);
  EXPECT_FALSE(block->Unlock());
  EXPECT_EQ(pool.DeleteBlockPtr(p), 0);
  EXPECT_EQ(pool.GetAmountAllocated(), 0u);
  EXPECT_EQ(other.DeleteBlockPtr(q), 0);
}

// Which of three blocks (newest first in the pool) the caller holds locked
// while the pool deletes them all; the others go, the locked ones stay.
TEST(CSMemCollection, DeleteAllBlocksKeepsLockedOnesWhereverTheyStand) {
  struct Case {
    const char* name;
    bool locked[3];  // blocks made first, second, third
  } cases[] = {
      {"none", {false, false, false}},  {"newest", {false, false, true}}, {"middle", {false, true, false}},
      {"oldest", {true, false, false}}, {"two", {true, false, true}},     {"all", {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSMemCollection pool;
    CSMemBlock* blocks[3] = {};
    ULONG kept = 0;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(pool.NewBlockA(ULONG(10 << i), 0, &blocks[i], nullptr, 0), 0);
      if (c.locked[i]) {
        ASSERT_NE(blocks[i]->Lock(), nullptr);
        kept += ULONG(10 << i);
      }
    }
    EXPECT_EQ(pool.DeleteAllBlocks(), kept ? CSBLK_LOCKED : 0);
    EXPECT_EQ(pool.GetAmountAllocated(), kept);
    for (int i = 0; i < 3; ++i) {
      if (!c.locked[i]) continue;
      EXPECT_TRUE(blocks[i]->Valid());
      EXPECT_TRUE(blocks[i]->Unlock());
      // Still a member: deleted by the pool it belongs to, not by another.
      CSMemCollection other;
      EXPECT_EQ(other.DeleteBlock(blocks[i]), CSBLK_NOT_IN_POOL);
      EXPECT_EQ(pool.DeleteBlock(blocks[i]), 0);
    }
    EXPECT_EQ(pool.GetAmountAllocated(), 0u);
    EXPECT_EQ(pool.DeleteAllBlocks(), 0);
  }
}

// Deleting a block from the middle leaves the others members, each found
// and deleted once.
TEST(CSMemCollection, DeleteBlockAnywhereInThePool) {
  CSMemCollection pool(1000);
  std::vector<CSMemBlock*> blocks(5);
  for (CSMemBlock*& b : blocks) ASSERT_EQ(pool.NewBlockA(100, 0, &b, nullptr, 0), 0);
  ULONG left = 500;
  // Middle, oldest (the list's tail), newest (its head), then the rest.
  for (int i : {2, 0, 4, 1, 3}) {
    EXPECT_EQ(pool.DeleteBlock(blocks[i]), 0);
    left -= 100;
    EXPECT_EQ(pool.GetAmountAllocated(), left);
  }
  // The pool's whole limit is free again.
  CSMemBlock* whole = nullptr;
  EXPECT_EQ(pool.NewBlockA(1000, 0, &whole, nullptr, 0), 0);
}

// Records (list nodes, block objects) freed on one thread and made on
// another, freed after the thread's own records have gone, or more of them
// at once than a thread keeps: each is made and released exactly once.
TEST(CSMemCollection, BlocksCrossThreadsAndOutliveThem) {
  CSMemCollection pool;
  std::vector<unsigned char*> made(300);
  std::thread maker([&] {
    for (unsigned char*& p : made) ASSERT_EQ(pool.NewBlockPtrA(24, CSMemNewBlkZero, &p, nullptr, 0), 0);
    // A round of churn, so the thread keeps spares of its own at its end.
    for (int i = 0; i < 100; ++i) {
      unsigned char* p = nullptr;
      ASSERT_EQ(pool.NewBlockPtrA(24, 0, &p, nullptr, 0), 0);
      ASSERT_EQ(pool.DeleteBlockPtr(p), 0);
    }
  });
  maker.join();
  ASSERT_EQ(pool.GetAmountAllocated(), 300u * 24);
  for (size_t i = 0; i < made.size(); i += 2) {
    EXPECT_EQ(made[i][23], 0);
    EXPECT_EQ(pool.DeleteBlockPtr(made[i]), 0);
  }
  std::thread remover([&] {
    for (size_t i = 1; i < made.size(); i += 2) EXPECT_EQ(pool.DeleteBlockPtr(made[i]), 0);
  });
  remover.join();
  EXPECT_EQ(pool.GetAmountAllocated(), 0u);
}

// A thread keeps the memory of block objects it deleted for its next ones;
// that memory goes back to the process heap when the thread ends.
TEST(CSMemCollection, BlockObjectMemoryGoesBackWhenItsThreadEnds) {
  std::vector<unsigned char*> heapBlocks;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      auto* block = new CSMemBlock(16, 0);
      ASSERT_NE(block, nullptr);
      // The object's memory object: its heap block starts before the
      // 16-byte header and the back pointer, at most 7 bytes of gap.
      auto* header = reinterpret_cast<unsigned char*>(block) - 16 - sizeof(void*);
      delete block;
      for (int gap = 0; gap < 8; ++gap)
        if (HeapSize(GetProcessHeap(), 0, header - gap) != SIZE_T(-1)) heapBlocks.push_back(header - gap);
    }
  });
  worker.join();
  for (unsigned char* b : heapBlocks) EXPECT_EQ(HeapSize(GetProcessHeap(), 0, b), SIZE_T(-1));
}

TEST(CSMemCollection, HeapObjectsCarryTheirMarkers) {
  auto* pool = new CSMemCollection(500);
  ASSERT_NE(pool, nullptr);
  auto* bytes = reinterpret_cast<unsigned char*>(pool);
  uint16_t marker;
  std::memcpy(&marker, bytes - 16 + sizeof(void*), 2);
  EXPECT_EQ(marker, 0xACEE);
  auto* block = new CSMemBlock(10, 0);
  std::memcpy(&marker, reinterpret_cast<unsigned char*>(block) - 16 + sizeof(void*), 2);
  EXPECT_EQ(marker, 0xABEE);
  delete block;
  CSMemBlock* b = nullptr;
  ASSERT_EQ(pool->NewBlockA(100, 0, &b, nullptr, 0), 0);
  delete pool;  // frees its blocks
}

TEST(CSMemCollection, LockedBlockOutlivesItsPool) {
  auto* pool = new CSMemCollection();
  CSMemBlock* b = nullptr;
  ASSERT_EQ(pool->NewBlockA(100, 0, &b, nullptr, 0), 0);
  ASSERT_NE(b->Lock(), nullptr);
  delete pool;
  // The block forgot the pool and can still be released safely.
  EXPECT_EQ(b->GetCollectionPtr(), nullptr);
  EXPECT_TRUE(b->Unlock());
  delete b;
}

struct Thing : CSObject {
  int64_t a = 1;
  double b = 2.5;
};

TEST(CSObject, LivesInLockedBlocks) {
  Thing* t = new Thing;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->a, 1);
  CSMemBlock* block = CSMemBlock::GetMemBlockObjPtr(reinterpret_cast<unsigned char*>(t));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetSize(), sizeof(Thing));
  EXPECT_EQ(block->GetCollectionPtr(), nullptr);
  delete t;

  CSMemCollection pool(1000);
  Thing* u = new (&pool) Thing;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(pool.GetAmountAllocated(), sizeof(Thing));
  delete u;
  EXPECT_EQ(pool.GetAmountAllocated(), 0u);
  CSMemCollection tiny(4);
  EXPECT_EQ(new (&tiny) Thing, nullptr);
  Thing* none = nullptr;
  delete none;
}

}  // namespace
