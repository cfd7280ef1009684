#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nt/kernel.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

using plat::testing::Child;

namespace {

std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(Mutex, RecursiveForItsOwnerAndRefusedToOthers) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"recursion");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);

  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  });
  other.join();

  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  std::thread taker([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
  });
  taker.join();
  EXPECT_TRUE(CloseHandle(m));
}

TEST(Mutex, CreatorDetectionInitialOwnerAndOpen) {
  SetLastError(1234);
  HANDLE a = CreateMutexW(nullptr, TRUE, u"shared-name");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexW(nullptr, TRUE, u"shared-name");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The same object: the creator owns it once, through either handle.
  std::thread other([&] { EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT); });
  other.join();
  EXPECT_TRUE(ReleaseMutex(b));
  EXPECT_FALSE(ReleaseMutex(a));

  HANDLE c = OpenMutexW(SYNCHRONIZE, FALSE, u"shared-name");
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"no-such-mutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
  // Names are case-sensitive.
  HANDLE d = CreateMutexW(nullptr, FALSE, u"SHARED-NAME");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(d);
}

TEST(Mutex, NameOfAnotherKindOrMalformedFails) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"taken");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"taken"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"taken"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  std::u16string longName(MAX_PATH, u'x');
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, longName.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
  // The namespace prefixes name the same object.
  HANDLE g = CreateMutexW(nullptr, FALSE, u"Global\\taken");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Long names that share a prefix stay apart.
  std::u16string n1(200, u'n'), n2(200, u'n');
  n2.back() = u'm';
  HANDLE h1 = CreateMutexW(nullptr, FALSE, n1.c_str());
  HANDLE h2 = CreateMutexW(nullptr, FALSE, n2.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  for (HANDLE h : {m, g, h1, h2}) CloseHandle(h);
}

// A child process holds the named mutex until told to let go: this process
// finds it there, waits in vain, then gets it.
void ExpectHeldByAChild(const std::string& name) {
  const std::string locked = RootFile(name + "-locked"), go = RootFile(name + "-go");
  Child child("plat_child", {"hold-mutex", name, locked, go});
  ASSERT_TRUE(child.started());
  ASSERT_EQ(plat::testing::WaitForFileLine(locked), "locked");

  HANDLE m = CreateMutexW(nullptr, FALSE, plat::ToUtf16(name).c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
  Touch(go);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Mutex, BlocksAcrossProcesses) { ExpectHeldByAChild("cross"); }

// A process keeps the files of a closed object for its next open; to the
// other processes the object must still be gone, and come back fresh.
TEST(Mutex, ClosedIsGoneEverywhereAndReturnsFresh) {
  for (int round = 0; round < 2; ++round) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"reborn");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"reborn"), nullptr);
    Child gone("plat_child", {"try-mutex", "reborn"});
    EXPECT_EQ(gone.Wait(), 50);
  }
  // Created again with an initial owner: owned, as a new object would be.
  HANDLE owned = CreateMutexW(nullptr, TRUE, u"reborn");
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  Child blocked("plat_child", {"try-mutex", "reborn"});
  EXPECT_EQ(blocked.Wait(), 12);
  EXPECT_TRUE(ReleaseMutex(owned));
  CloseHandle(owned);
}

TEST(Mutex, BackingFileRemadeByAnotherProcessIsFollowed) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"remade");
  ASSERT_NE(m, nullptr);
  CloseHandle(m);
  ASSERT_EQ(std::remove((plat::root::Path() + "/objects/remade.obj").c_str()), 0);
  ExpectHeldByAChild("remade");
}

// A root made again at its path has new object files, whatever this
// process kept of the old ones.
TEST(Mutex, RootMadeAgainAtItsPathIsFollowed) {
  for (int round = 0; round < 2; ++round) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"root-again");
    ASSERT_NE(m, nullptr);
    CloseHandle(m);
  }
  const std::string root = plat::root::Path();
  ASSERT_EQ(std::system(("rm -rf '" + root + "/objects'").c_str()), 0);
  ASSERT_TRUE(plat::root::Use(root));
  ExpectHeldByAChild("root-again");
}

// A process keeps a closed mutex's files for its next open; that open must
// find whatever other processes did with the name meanwhile.
TEST(Mutex, ReopenAfterCloseFollowsOtherProcesses) {
  auto closeAgain = [](const char16_t* name) {
    HANDLE m = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(m, nullptr);
    CloseHandle(m);
  };
  // Held by a child: joined, and the child's ownership holds.
  closeAgain(u"followed");
  ExpectHeldByAChild("followed");

  // Its only holder died owning it: gone with that process, so made afresh
  // rather than found abandoned.
  closeAgain(u"orphaned");
  const std::string locked = RootFile("orphan-locked");
  Child dying("plat_child", {"die-holding", "orphaned", locked});
  ASSERT_EQ(plat::testing::WaitForFileLine(locked), "locked");
  EXPECT_EQ(dying.Wait(), 7);
  HANDLE m = CreateMutexW(nullptr, FALSE, u"orphaned");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);

  // The name now belongs to another process's section, then to nobody.
  closeAgain(u"retyped");
  const std::string said = RootFile("retyped-said"), go = RootFile("retyped-go");
  Child sectionHolder("plat_child", {"section-write", "retyped", "x", said, go});
  ASSERT_EQ(plat::testing::WaitForFileLine(said), "created");
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"retyped"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"retyped"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  Touch(go);
  EXPECT_EQ(sectionHolder.Wait(), 0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"retyped"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  m = CreateMutexW(nullptr, TRUE, u"retyped");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  Child blocked("plat_child", {"try-mutex", "retyped"});
  EXPECT_EQ(blocked.Wait(), 12);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

// Processes that open a mutex with an initial owner, count a round under it
// and close it again, all at once: the creator of each life owns it, every
// other opener waits, and no round is lost.
TEST(Mutex, OpenedAndClosedAroundEveryRoundByManyProcesses) {
  constexpr int kChildren = 4, kRounds = 2000;
  HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"churn-count");
  ASSERT_NE(s, nullptr);
  auto* count = static_cast<volatile uint32_t*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(count, nullptr);
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < kChildren; ++i)
    children.push_back(std::make_unique<Child>(
        "plat_child", std::vector<std::string>{"mutex-churn", "churned", "churn-count", std::to_string(kRounds)}));
  for (auto& child : children) EXPECT_EQ(child->Wait(120000), 0);  // 4: two owners at once
  EXPECT_EQ(count[1], uint32_t(kChildren * kRounds));
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"churned"), nullptr);
  UnmapViewOfFile(const_cast<uint32_t*>(count));
  CloseHandle(s);
}

// A thread's own clean-up (a window table, a queue) may open names while
// the thread exits, after the thread's name cache is gone.
TEST(Mutex, OpenedFromAThreadExitHandler) {
  std::atomic<bool> opened{false};
  std::thread t([&] {
    struct AtExit {
      std::atomic<bool>* opened;
      ~AtExit() {
        HANDLE m = CreateMutexW(nullptr, FALSE, u"thread-exit");
        *opened = m != nullptr;
        if (m) CloseHandle(m);
      }
    };
    thread_local AtExit atExit{&opened};
    (void)atExit;
    HANDLE m = CreateMutexW(nullptr, FALSE, u"thread-exit");
    ASSERT_NE(m, nullptr);
    CloseHandle(m);
  });
  t.join();
  EXPECT_TRUE(opened);
}

TEST(Mutex, HolderDeathLeavesItAbandoned) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"doomed");
  ASSERT_NE(m, nullptr);
  const std::string locked = RootFile("locked");
  Child child("plat_child", {"die-holding", "doomed", locked});
  ASSERT_EQ(plat::testing::WaitForFileLine(locked), "locked");
  EXPECT_EQ(child.Wait(), 7);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
  // Ownership passed to this thread; the mutex is usable again.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  Child again("plat_child", {"try-mutex", "doomed"});
  EXPECT_EQ(again.Wait(), 10);
  CloseHandle(m);
}

TEST(Mutex, ThreadDeathLeavesItAbandoned) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Mutex, LastCloseWhileOwnedKeepsItOwned) {
  HANDLE m = CreateMutexW(nullptr, TRUE, u"kept");
  ASSERT_NE(m, nullptr);
  HANDLE other = CreateMutexW(nullptr, FALSE, u"kept");
  CloseHandle(m);
  // Still owned by this thread through the remaining handle's object.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT); }).join();
  EXPECT_TRUE(ReleaseMutex(other));
  CloseHandle(other);
}

TEST(Event, ManualAndAutoReset) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(autoEv, INFINITE), WAIT_OBJECT_0); });
  SetEvent(autoEv);
  waiter.join();
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(manual);
  CloseHandle(autoEv);
}

TEST(Event, SetByAnotherProcess) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"ping");
  ASSERT_NE(e, nullptr);
  Child child("plat_child", {"set-event", "ping"});
  EXPECT_EQ(WaitForSingleObject(e, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Wait(), 0);
  CloseHandle(e);
}

TEST(Event, TimeOutsFollowTheVirtualClock) {
  plat::clock::SetVirtual(true, 1000);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> done{false};
  DWORD result = 0;
  uint64_t waited = 0;
  std::thread waiter([&] {
    uint64_t start = plat::clock::NowMs();
    result = WaitForSingleObject(e, 5000);
    waited = plat::clock::NowMs() - start;
    done = true;
  });
  // Real time passes but virtual time stands still: the wait goes on.
  for (int i = 0; i < 20; ++i) plat::clock::PollPause();
  EXPECT_FALSE(done);
  while (!done) {
    plat::clock::Advance(250);
    plat::clock::PollPause();
  }
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_GE(waited, 5000u);
  // Sleep moves virtual time at once.
  DWORD before = GetTickCount();
  Sleep(60000);
  EXPECT_EQ(GetTickCount() - before, 60000u);
  plat::clock::SetVirtual(false);
  CloseHandle(e);
}

TEST(Semaphore, CountsAndLimits) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, u"sem");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);

  Child child("plat_child", {"release-semaphore", "sem", "1"});
  EXPECT_EQ(WaitForSingleObject(s, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(s);
}

TEST(Wait, MultipleObjectsAnyAndAll) {
  HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  // The failed all-wait gave b back.
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Handles, InvalidHandlesFailCleanly) {
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(UlongToHandle(0x12345678), 0), WAIT_FAILED);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReleaseMutex(INVALID_HANDLE_VALUE));
  // A handle round-trips through a 32-bit field.
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  uint32_t stored = HandleToUlong(m);
  EXPECT_EQ(HandleFrom32<HANDLE>(stored), m);
  EXPECT_EQ(HandleFrom32<HANDLE>(HandleToUlong(INVALID_HANDLE_VALUE)), INVALID_HANDLE_VALUE);
  // A freed value is not handed out again at once.
  CloseHandle(m);
  HANDLE next = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_NE(next, m);
  CloseHandle(next);
}

}  // namespace
