#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <nt/kernel.h>

namespace {

// Four pages: read-write, read-only, no access, unmapped.
class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = uintptr_t(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    base_ = static_cast<char*>(m);
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_READ), 0);
    ASSERT_EQ(mprotect(base_ + 2 * page_, page_, PROT_NONE), 0);
    ASSERT_EQ(munmap(base_ + 3 * page_, page_), 0);
  }
  void TearDown() override { munmap(base_, 3 * page_); }
  char* At(double pages) const { return base_ + uintptr_t(pages * double(page_)); }
  uintptr_t page_ = 0;
  char* base_ = nullptr;
};

TEST_F(Probe, AnswersByTheProtectionOfEveryPageOfTheRange) {
  struct Case {
    double start, pages;  // in pages from the first
    BOOL badRead, badWrite;
  } cases[] = {
      {0, 1, FALSE, FALSE},     // read-write page
      {0.5, 0.5, FALSE, FALSE}, // its second half
      {0.5, 1, FALSE, TRUE},    // straddles into the read-only page
      {1, 1, FALSE, TRUE},      // read-only page
      {1.5, 1, TRUE, TRUE},     // straddles into the no-access page
      {2, 0.25, TRUE, TRUE},    // no-access page
      {0, 3, TRUE, TRUE},       // the three mapped pages together
      {3, 0.5, TRUE, TRUE},     // unmapped page
      {2.75, 0.5, TRUE, TRUE},  // no-access into unmapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " pages " << c.pages);
    const UINT_PTR bytes = UINT_PTR(c.pages * double(page_));
    EXPECT_EQ(IsBadReadPtr(At(c.start), bytes), c.badRead);
    EXPECT_EQ(IsBadWritePtr(At(c.start), bytes), c.badWrite);
  }
  // The last byte of a page and one past it.
  EXPECT_FALSE(IsBadWritePtr(At(1) - 1, 1));
  EXPECT_TRUE(IsBadWritePtr(At(1) - 1, 2));
  EXPECT_FALSE(IsBadReadPtr(At(2) - 1, 1));
  EXPECT_TRUE(IsBadReadPtr(At(2) - 1, 2));
}

TEST_F(Probe, EmptyNullAndWrappingRanges) {
  EXPECT_FALSE(IsBadReadPtr(At(2), 0));
  EXPECT_FALSE(IsBadWritePtr(At(3), 0));
  EXPECT_FALSE(IsBadReadPtr(nullptr, 0));
  EXPECT_FALSE(IsBadWritePtr(nullptr, 0));
  EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
  EXPECT_TRUE(IsBadWritePtr(nullptr, 1));
  EXPECT_TRUE(IsBadReadPtr(At(0), ~UINT_PTR(0)));
  EXPECT_TRUE(IsBadWritePtr(At(0), UINT_PTR(0) - uintptr_t(At(0)) + 1));
  EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(~uintptr_t(0) - 7), 8));
}

// The process's own stack and the C heap answer as good without a look at
// the kernel; inside them a probe still sees exactly the range it is given.
TEST(ProbeOwnMemory, StackAndCHeapAreGoodThroughout) {
  char local[3000];
  local[0] = 1;
  auto small = std::make_unique<char[]>(64);
  auto large = std::make_unique<char[]>(90 * 1024);  // a band of image rows
  struct Case {
    const char* what;
    const void* p;
    UINT_PTR bytes;
  } cases[] = {
      {"a local array", local, sizeof local},
      {"its last byte", local + sizeof local - 1, 1},
      {"a small block", small.get(), 64},
      {"a large block", large.get(), 90 * 1024},
      {"inside the large block", large.get() + 5000, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(IsBadReadPtr(c.p, c.bytes));
    EXPECT_FALSE(IsBadWritePtr(const_cast<void*>(c.p), c.bytes));
  }
  EXPECT_EQ(local[0], 1) << "a write probe changes nothing";
}

TEST(ProbeRange, SpansManyPagesAndHeapBlocks) {
  // More pages than one kernel call takes; a hole at the far end is found.
  const size_t page = size_t(sysconf(_SC_PAGESIZE)), pages = 1000;
  auto* m = static_cast<char*>(
      mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(m, MAP_FAILED);
  EXPECT_FALSE(IsBadReadPtr(m, pages * page));
  EXPECT_FALSE(IsBadWritePtr(m, pages * page));
  ASSERT_EQ(mprotect(m + (pages - 1) * page, page, PROT_READ), 0);
  EXPECT_FALSE(IsBadReadPtr(m, pages * page));
  EXPECT_TRUE(IsBadWritePtr(m, pages * page));
  ASSERT_EQ(mprotect(m + (pages - 1) * page, page, PROT_NONE), 0);
  EXPECT_TRUE(IsBadReadPtr(m, pages * page));
  munmap(m, pages * page);

  void* block = HeapAlloc(GetProcessHeap(), 0, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(IsBadReadPtr(block, 64));
  EXPECT_FALSE(IsBadWritePtr(block, 64));
  HeapFree(GetProcessHeap(), 0, block);

  // Local and global blocks, fixed and moveable, answer from their table;
  // a range past a block's end is probed by its pages as any other.
  void* fixed = LocalAlloc(LPTR, 48);
  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 32);
  ASSERT_NE(fixed, nullptr);
  ASSERT_NE(moveable, nullptr);
  void* data = GlobalLock(moveable);
  ASSERT_NE(data, nullptr);
  for (void* p : {fixed, data}) {
    EXPECT_FALSE(IsBadReadPtr(p, 32));
    EXPECT_FALSE(IsBadWritePtr(p, 32));
    EXPECT_FALSE(IsBadReadPtr(static_cast<char*>(p) + 8, 8));
  }
  EXPECT_FALSE(IsBadReadPtr(moveable, 0));
  EXPECT_TRUE(IsBadReadPtr(moveable, 1));  // a moveable handle is no address
  GlobalUnlock(moveable);
  GlobalFree(moveable);
  LocalFree(fixed);

  static const char text[] = "read-only data";
  EXPECT_FALSE(IsBadReadPtr(text, sizeof text));
  EXPECT_TRUE(IsBadWritePtr(const_cast<char*>(text), sizeof text));
}

TEST(ProbeRange, WriteProbeLosesNoConcurrentStore) {
  // A probe that wrote the bytes back would undo increments made meanwhile.
  alignas(64) static std::atomic<uint32_t> counter{0};
  std::atomic<bool> done{false};
  std::thread prober([&] {
    for (int i = 0; i < 20000; ++i) EXPECT_FALSE(IsBadWritePtr(&counter, sizeof counter));
    done = true;
  });
  uint32_t increments = 0;
  for (; !done.load(); ++increments) counter.fetch_add(1);
  prober.join();
  EXPECT_EQ(counter.load(), increments);
}

// A fork's child probes its own pages, not its parent's: a page the child
// maps is readable to it and one it unmaps is not, whatever the parent has.
TEST_F(Probe, ForkedChildProbesItsOwnPages) {
  ASSERT_FALSE(IsBadReadPtr(At(0), 1));  // the parent has probed before the fork
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    void* own = mmap(nullptr, page_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ownReadable = own != MAP_FAILED && !IsBadReadPtr(own, 1);
    const bool unmappedBad = munmap(At(0), page_) == 0 && IsBadReadPtr(At(0), 1);
    _exit(ownReadable && unmappedBad ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(IsBadReadPtr(At(0), 1));
}

}  // namespace
