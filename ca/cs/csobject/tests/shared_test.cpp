// CSMutex and CSSharedMemBlock within one process and across real ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <nt/kernel.h>
#include <plat/root.h>
#include <plat/text.h>
#include <plat/testing.h>

#include "csmutex.h"
#include "csshmem.h"

namespace {

using plat::testing::Child;
using plat::testing::WaitForFileLine;

std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

// Returns void because ASSERT_NE can only be used in a void function. A failed open ends Touch
// alone, and the calling test carries on.
void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// The kernel mutex behind a CSMutex name is free (a wait of 0 gets it).
bool KernelMutexFree(const char16_t* name) {
  // A kernel mutex is recursive for its owner, so the owning thread would get it here and see it
  // as free. Tests that expect it to be held therefore ask from another thread or about another
  // process.
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, (std::u16string(u"SHRMUT_") + name).c_str());
  // A name that does not exist counts as free, so a FALSE result proves both that the mutex exists
  // and that someone else owns it.
  if (!m) return true;
  DWORD r = WaitForSingleObject(m, 0);
  // An abandoned wait also grants ownership, so it has to be released like an ordinary one or the
  // probe itself would keep the mutex.
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(m);
  CloseHandle(m);
  return r != WAIT_TIMEOUT;
}

TEST(CSMutex, NestingAndReleaseCodes) {
  CSMutex m(u"ppi");
  EXPECT_EQ(m.Release(), CSMUTEX_FAILED);
  ASSERT_EQ(m.Aquire(), 0);
  // Two acquisitions need two releases: the first reports CSMUTEX_STILL_HELD, the second 0, and a
  // third fails because nothing is left to release.
  ASSERT_EQ(m.Aquire(), 0);
  EXPECT_EQ(m.Release(), CSMUTEX_STILL_HELD);
  EXPECT_EQ(m.Release(), 0);
  EXPECT_EQ(m.Release(), CSMUTEX_FAILED);
  // Another object of the same thread cannot release this one's hold.
  CSMutex other(u"ppi");
  // The kernel would accept a release from this thread through either object, so the refusal shows
  // that holds are tracked for each CSMutex object.
  ASSERT_EQ(m.Aquire(), 0);
  EXPECT_EQ(other.Release(), CSMUTEX_FAILED);
  EXPECT_EQ(m.Release(), 0);
}

TEST(CSMutex, OwnershipBelongsToTheThread) {
  CSMutex m(u"RopMC24");
  ASSERT_EQ(m.Aquire(), 0);
  std::thread([] {
    CSMutex mine(u"RopMC24");
    EXPECT_EQ(mine.Release(), CSMUTEX_FAILED);
    EXPECT_FALSE(KernelMutexFree(u"RopMC24"));
  }).join();
  EXPECT_EQ(m.Release(), 0);
}

TEST(CSMutex, DestroyedWhileHeldStaysOwned) {
  {
    auto* m = new CSMutex(u"WritePrinter");
    ASSERT_EQ(m->Aquire(), 0);
    // Deleting the object does not release the hold. The check from a second thread must find the
    // name still existing and owned, since a vanished mutex would count as free.
    delete m;
  }
  std::thread([] { EXPECT_FALSE(KernelMutexFree(u"WritePrinter")); }).join();
  // This thread still owns it: the kernel mutex can be released here.
  HANDLE h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, u"SHRMUT_WritePrinter");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
  std::thread([] { EXPECT_TRUE(KernelMutexFree(u"WritePrinter")); }).join();
}

TEST(CSMutex, NamesTooLongForTheKernelNameAreRefused) {
  // "SHRMUT_" has 7 characters, so a name of 120 makes 127, or 128 with the terminator. One more
  // character is refused.
  std::u16string longest(120, u'n'), tooLong(121, u'n');
  CSMutex ok(longest.c_str());
  EXPECT_EQ(ok.Aquire(), 0);
  EXPECT_EQ(ok.Release(), 0);
  // Cut to 120 it would alias the mutex above.
  CSMutex refused(tooLong.c_str());
  EXPECT_EQ(refused.Aquire(), CSMUTEX_FAILED);
  EXPECT_EQ(refused.Release(), CSMUTEX_FAILED);
}

TEST(CSMutex, WaitsForAnotherProcess) {
  const std::string locked = RootFile("locked"), go = RootFile("go");
  Child child("cs_child", {"mutex-hold", "cross", locked, go});
  ASSERT_TRUE(child.started());
  // The line in the file tells that the child has reached its hold. Probing earlier could find the
  // mutex not yet taken.
  ASSERT_EQ(WaitForFileLine(locked), "locked");
  EXPECT_FALSE(KernelMutexFree(u"cross"));
  // The signal has to precede Aquire: this thread may block there until the child lets go, and
  // could not send it any more.
  Touch(go);
  CSMutex m(u"cross");
  EXPECT_EQ(m.Aquire(), 0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(m.Release(), 0);
}

TEST(CSMutex, HolderDeathCountsAsAcquired) {
  const std::string locked = RootFile("locked");
  Child child("cs_child", {"mutex-die", "doomed", locked});
  ASSERT_EQ(WaitForFileLine(locked), "locked");
  // Waiting for the exit first makes sure the holder is gone before the mutex is tried.
  EXPECT_EQ(child.Wait(), 7);
  CSMutex m(u"doomed");
  // The result is the same 0 as for an ordinary acquisition, so the return code does not tell a
  // caller that the previous holder died and may have left shared data half changed.
  EXPECT_EQ(m.Aquire(), 0);
  EXPECT_EQ(m.Release(), 0);
  EXPECT_TRUE(KernelMutexFree(u"doomed"));
}

// Writes five bytes without a terminator, so a block it initialises needs at least five. The
// 4-byte opener of "noinit" below joins an existing block, where the initialiser is not run.
LONG WriteHello(CSSharedMemBlock*, unsigned char* data) {
  std::memcpy(data, "hello", 5);
  return 0;
}

// Globals, because the initialiser is a plain function that cannot capture a test's local
// variables. The test resets the counter before use.
int gInits = 0;
bool gLockedDuringInit = false;
LONG CountInit(CSSharedMemBlock*, unsigned char* data) {
  ++gInits;
  // The probe runs in its own thread because the initialising thread may own the mutex and would
  // simply get it again. The join completes the write to the flag before the test reads it.
  std::thread([] { gLockedDuringInit = !KernelMutexFree(u"MsuiInst_Ice"); }).join();
  data[0] = 'X';
  return 0;
}

TEST(CSSharedMemBlock, CreatorInitialisesOnceUnderTheLock) {
  gInits = 0;
  // Starts at a value that is neither 0 nor 1, so the check proves that the constructor wrote it.
  ULONG created = 9;
  CSSharedMemBlock first(u"MsuiInst_Ice", 5281, CountInit, 0, &created);
  ASSERT_EQ(first.Result(), 0);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(gInits, 1);
  EXPECT_TRUE(gLockedDuringInit);
  EXPECT_EQ(first.GetSize(), 5281u);
  EXPECT_EQ(first.GetCollectionPtr(), nullptr);
  EXPECT_TRUE(first.Valid());

  CSSharedMemBlock second(u"MsuiInst_Ice", 5281, CountInit, 0, &created);
  EXPECT_EQ(second.Result(), 0);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(gInits, 1);
  unsigned char* a = first.Lock();
  unsigned char* b = second.Lock();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Each object maps its own view, so the same byte has two addresses. A pointer into the block is
  // therefore no use to another opener; an offset is.
  EXPECT_NE(a, b);
  EXPECT_EQ(b[0], 'X');
  // Index 5280 is the last byte of 5281, so the views are shown to agree up to the end.
  a[5280] = 'Z';
  EXPECT_EQ(b[5280], 'Z');
  EXPECT_TRUE(second.Unlock());
  EXPECT_TRUE(first.Unlock());

  // The section holds size + 1 bytes: one unused byte, then the data.
  HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"SHRMEM_MsuiInst_Ice");
  ASSERT_NE(h, nullptr);
  // 5281 data bytes and the one in front make 5282. Data index 0 is at view[1] and index 5280 at
  // view[5281].
  auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 5282));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[1], 'X');
  EXPECT_EQ(view[5281], 'Z');
  // One byte more cannot be mapped, which fixes the section's size at exactly 5282.
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 5283), nullptr);
  UnmapViewOfFile(view);
  CloseHandle(h);
}

TEST(CSSharedMemBlock, LockNestsAndFreeCloses) {
  ULONG created = 0;
  CSSharedMemBlock block(u"nest", 16, WriteHello, 0, &created);
  ASSERT_EQ(block.Result(), 0);
  ASSERT_NE(block.Lock(), nullptr);
  ASSERT_NE(block.Lock(), nullptr);
  // FALSE has two meanings: here one of two locks is still held, while after the last release it
  // means there was nothing to unlock. TRUE marks the release that ends the nesting.
  EXPECT_FALSE(block.Unlock());
  EXPECT_TRUE(block.Unlock());
  EXPECT_FALSE(block.Unlock());
  // The heap-block operations do nothing on a shared block.
  unsigned char* w = reinterpret_cast<unsigned char*>(&block);
  unsigned char* c0 = w;
  block.LockInChunks(&w, 4, &c0, 0);
  EXPECT_EQ(w, reinterpret_cast<unsigned char*>(&block));
  EXPECT_EQ(block.Lock(0), nullptr);
  EXPECT_EQ(block.Allocate(10, 0, nullptr, 0), CSBLK_ALLOC_FAILED);
  EXPECT_EQ(block.ReAllocate(10, 0), CSBLK_ALLOC_FAILED);
  EXPECT_EQ(CSMemBlock::GetMemBlockObjPtr(block.Lock()), nullptr);
  // Balances the Lock made inside the argument above.
  block.Unlock();
  // Set fills the data, as a heap block's does.
  CSMemBlock* asBlock = &block;
  // Called through the base pointer, as code that knows only CSMemBlock would do. Bytes 0 and 15
  // are the two ends of the 16-byte block.
  asBlock->Set(0xA5);
  unsigned char* p = asBlock->Lock();
  EXPECT_EQ(p[0], 0xA5);
  EXPECT_EQ(p[15], 0xA5);
  EXPECT_TRUE(asBlock->Unlock());

  EXPECT_EQ(block.Free(), 0);
  EXPECT_EQ(block.GetSize(), 0u);
  EXPECT_EQ(block.Lock(), nullptr);
  EXPECT_FALSE(block.Valid());
  EXPECT_FALSE(block.Unlock());
  // The last close dropped the section: the next opener creates it anew.
  EXPECT_EQ(block.Allocate(u"nest", 16, WriteHello, 0, &created), 0);
  EXPECT_EQ(created, 1u);
}

TEST(CSSharedMemBlock, OpeningFailures) {
  ULONG created = 9;
  // A missing initialiser is reported, but the section is created and stays open. The two openers
  // below depend on this object keeping it alive.
  CSSharedMemBlock noInit(u"noinit", 8, nullptr, 0, &created);
  EXPECT_EQ(noInit.Result(), CSSHM_NO_INIT);
  EXPECT_EQ(created, 1u);
  EXPECT_FALSE(noInit.Valid());
  ASSERT_NE(noInit.Lock(), nullptr);  // open nevertheless
  noInit.Unlock();

  // More than the existing section holds.
  CSSharedMemBlock bigger(u"noinit", 9000, WriteHello, 0, &created);
  EXPECT_EQ(bigger.Result(), CSBLK_ALLOC_FAILED);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(bigger.Lock(), nullptr);
  EXPECT_FALSE(bigger.Valid());
  CSSharedMemBlock smaller(u"noinit", 4, WriteHello, 0, &created);
  EXPECT_EQ(smaller.Result(), 0);

  // 24 characters fit "SHRMEM_%s" in 32; a longer name would be cut.
  std::u16string longest(24, u'b'), tooLong(25, u'b');
  CSSharedMemBlock fits(longest.c_str(), 8, WriteHello, 0, &created);
  EXPECT_EQ(fits.Result(), 0);
  CSSharedMemBlock cut(tooLong.c_str(), 8, WriteHello, 0, &created);
  EXPECT_EQ(cut.Result(), CSBLK_ALLOC_FAILED);
  EXPECT_EQ(created, 0u);
  CSSharedMemBlock unnamed(nullptr, 8, WriteHello, 0, &created);
  EXPECT_EQ(unnamed.Result(), CSBLK_ALLOC_FAILED);
}

TEST(CSSharedMemBlock, DeletedThroughTheBaseClass) {
  ULONG created = 0;
  CSMemBlock* block = new CSSharedMemBlock(u"viabase", 32, WriteHello, 0, &created);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(created, 1u);
  // The base destructor must be virtual for this to close the section. If it stayed open, the next
  // opener would get created = 0.
  delete block;
  CSSharedMemBlock again(u"viabase", 32, WriteHello, 0, &created);
  EXPECT_EQ(created, 1u);
}

TEST(CSSharedMemBlock, SharedWithAnotherProcess) {
  ULONG created = 0;
  CSSharedMemBlock block(u"table", 64, WriteHello, 0, &created);
  ASSERT_EQ(created, 1u);
  const std::string report = RootFile("report"), done = RootFile("done");
  Child child("cs_child", {"shm-open", "table", "64", report, done});
  // The child joins the existing section: created=0, and the first byte is the 'h' of "hello".
  EXPECT_EQ(WaitForFileLine(report), "created=0 result=0 first=h");
  unsigned char* p = block.Lock();
  ASSERT_NE(p, nullptr);
  // WriteHello put 'e' at this index, so 'K' can only have come from the child.
  EXPECT_EQ(p[1], 'K');
  block.Unlock();
  Touch(done);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(CSSharedMemBlock, LastCloseInAnotherProcessDropsTheSection) {
  const std::string report = RootFile("report"), done = RootFile("done");
  // Made before the child starts, so the child finds its signal already there and can close the
  // block at once.
  Touch(done);
  Child child("cs_child", {"shm-open", "gone", "64", report, done});
  EXPECT_EQ(WaitForFileLine(report), "created=1 result=0 first=C");
  EXPECT_EQ(child.Wait(), 0);
  ULONG created = 0;
  CSSharedMemBlock block(u"gone", 64, WriteHello, 0, &created);
  EXPECT_EQ(created, 1u);
  unsigned char* p = block.Lock();
  EXPECT_EQ(p[1], 'e');  // our initialiser's bytes, not the child's
  block.Unlock();
}

TEST(CSSharedMemBlock, NoOpenerSeesTheBlockBeforeItsInitialisation) {
  const std::string inInit = RootFile("in-init"), go = RootFile("go"), done = RootFile("done");
  Child child("cs_child", {"shm-slow-create", "slow", "32", inInit, go, done});
  ASSERT_EQ(WaitForFileLine(inInit), "in-init");
  // The creator initialises under the lock.
  EXPECT_FALSE(KernelMutexFree(u"slow"));
  // None of the three starting values is an expected result, so an opener that failed to report
  // would be noticed.
  char first = 0;
  ULONG created = 9;
  LONG result = 1;
  // Opening is expected to block while the child initialises, so it gets its own thread and leaves
  // this one to send the go signal.
  std::thread opener([&] {
    CSSharedMemBlock block(u"slow", 32, WriteHello, 0, &created);
    result = block.Result();
    unsigned char* p = block.Lock();
    first = p ? char(p[0]) : '-';
    block.Unlock();
  });
  Touch(go);
  opener.join();
  // Sent only after the opener has finished. If the child closed earlier, the opener could create
  // the section anew and see 'h' and created = 1 instead of the child's 'I'.
  Touch(done);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(first, 'I');
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
