#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <p1284mlc/p1284mlc.h>
#include <plat/clock.h>
#include <plat/testing.h>

#include "mlc_fixture.h"

namespace {

using namespace mlc;
using mlctest::Attached;

HWND Window() {
  // Registered on the first call only, as registering the same class name twice in a process
  // fails.
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"MlcTestHost";
    return RegisterClassW(&wc);
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, u"MlcTestHost", u"host", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

HWND Hidden() { return reinterpret_cast<HWND>(uintptr_t(pMlcGlobalData->hHiddenWindow)); }

bool HasWaitClass() {
  WNDCLASSW wc{};
  return GetClassInfoW(hMlcInstance, u"VEILHOST_WndClass", &wc) != FALSE;
}

// A module folder where "VEILHOST.EXE" is the tests' stand-in program, or
// nothing at all.
class Companion : public Attached {
 protected:
  void TearDown() override {
    std::ofstream(plat::root::Path() + "/stub.stop") << "stop\n";
    Attached::TearDown();
  }
  // A null mode leaves the folder empty, so a start finds no program to run.
  void UseModules(const char* stubMode) {
    const std::string dir = plat::root::Path() + "/modules";
    std::filesystem::create_directory(dir);
    if (stubMode) {
      std::filesystem::create_symlink(plat::testing::ModuleDir() + "/mlc_child", dir + "/veilhost");
      std::ofstream(plat::root::Path() + "/stub.mode") << stubMode << "\n";
    }
    ASSERT_TRUE(plat::machine::Set("ModuleDir", dir));
  }
};

TEST_F(Attached, SetupHappensOnceUntilTheCleanup) {
  HWND first = Window(), second = Window();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MLCSetup(first), 1);
  EXPECT_EQ(pMlcGlobalData->bMLCSetupDone, 1u);
  EXPECT_EQ(Hidden(), first);
  EXPECT_TRUE(HasWaitClass());
  EXPECT_EQ(MLCSetup(second), 0);
  EXPECT_EQ(Hidden(), first);
  MLCCleanup();
  EXPECT_EQ(pMlcGlobalData->bMLCSetupDone, 0u);
  EXPECT_EQ(pMlcGlobalData->hHiddenWindow, 0u);
  EXPECT_FALSE(HasWaitClass());
  EXPECT_EQ(MLCSetup(second), 1);
  EXPECT_EQ(Hidden(), second);
  MLCCleanup();
}

TEST_F(Attached, SetupHoldsEveryPortItCanOpenUntilTheCleanup) {
  mlctest::SimPort("LPT2");
  ASSERT_EQ(MLCSetup(Window()), 1);
  // Only LPT2 is simulated. A port that cannot be opened is passed over and does not fail the
  // setup.
  EXPECT_EQ(hPortArray[0], nullptr);
  EXPECT_NE(hPortArray[1], nullptr);
  MLCCleanup();
  EXPECT_EQ(hPortArray[1], nullptr);
}

TEST_F(Attached, TheWaitWindowProcedure) {
  ASSERT_EQ(MLCSetup(Window()), 1);
  struct Case {
    LPARAM event;
    WORD done;
  } cases[] = {
      {MLC_DISCONNECT, 1},
      {MLC_READ_STREAM, 1},  // a failed read (no such channel) ends the wait too
      {MLC_READ_MESSAGE, 0},
      {300, 0},
  };
  for (const Case& c : cases) {
    HWND wait = CreateWindowExW(0, u"VEILHOST_WndClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, hMlcInstance, nullptr);
    ASSERT_NE(wait, nullptr);
    // The word at 8 belongs to the waiter and must come through each event unchanged; the word at
    // 10 turns to 1 when the wait is over.
    SetWindowWord(wait, 8, 7);
    EXPECT_EQ(SendMessageW(wait, WM_MLC_WAIT_EVENT, 0, c.event), 0);
    EXPECT_EQ(GetWindowWord(wait, 10), c.done) << c.event;
    EXPECT_EQ(GetWindowWord(wait, 8), 7) << c.event;
    EXPECT_EQ(SendMessageW(wait, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(wait));
  }
  // Comes after the wait windows are destroyed, since a window class cannot be unregistered while
  // a window of it exists.
  MLCCleanup();
}

TEST_F(Companion, NoSecondHostStartsBeforeTheFirstCleansUp) {
  UseModules(nullptr);  // a start would fail
  HWND host = Window();
  ASSERT_EQ(MLCSetup(host), 1);
  pMlcGlobalData->wPollTimerState = MLC_TIMER_LONG;
  EXPECT_EQ(KillHiddenExe(), 1);
  EXPECT_EQ(pMlcGlobalData->wPollTimerState, 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, host, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_CLOSE));
  // The folder is empty, so success here means that nothing was started: the finished setup alone
  // answers the call.
  EXPECT_EQ(LaunchHiddenExe(), 1);
  MLCCleanup();
  EXPECT_EQ(LaunchHiddenExe(), MLC_UNRECOVERABLE_ERROR);  // now it tries, and cannot start it
  // A window that is gone gets nothing.
  ASSERT_EQ(MLCSetup(host), 1);
  DestroyWindow(host);
  EXPECT_EQ(KillHiddenExe(), 1);
  MLCCleanup();
}

TEST_F(Companion, AHostThatNeverBecomesIdleFailsTheStartAfterTenSeconds) {
  UseModules("busy");
  plat::clock::SetVirtual(true, 0);
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      plat::clock::Advance(100);
      plat::clock::PollPause();
    }
  });
  // The clock thread may already have moved the time on from 0, so the wait is measured from here.
  const uint64_t start = plat::clock::NowMs();
  EXPECT_EQ(LaunchHiddenExe(), MLC_UNRECOVERABLE_ERROR);
  const uint64_t waited = plat::clock::NowMs() - start;
  // The thread must end before virtual time is switched off, as it advances that clock until then.
  done = true;
  clock.join();
  plat::clock::SetVirtual(false);
  EXPECT_GE(waited, kLaunchIdleWait);
  EXPECT_LT(waited, kLaunchWholeWait);
}

TEST_F(Companion, AnIdleHostThatNeverSetsUpFailsTheStartWithinTheWholeBound) {
  UseModules("idle");
  plat::clock::SetVirtual(true, 0);
  EXPECT_EQ(LaunchHiddenExe(), MLC_UNRECOVERABLE_ERROR);
  const uint64_t waited = plat::clock::NowMs();
  plat::clock::SetVirtual(false);
  EXPECT_GE(waited, kLaunchWholeWait);
  // The last wait may run past the whole bound, but by less than one idle wait.
  EXPECT_LT(waited, kLaunchWholeWait + kLaunchIdleWait);
}

// Waits (really) for the other process to change the shared record.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    ::usleep(1000);
  }
  // One more look after about 20 seconds of polling, in case the change came during the last
  // sleep.
  return condition();
}

TEST_F(Attached, TheCompanionProgramSetsUpAndEndsOnClose) {
  ASSERT_EQ(LaunchHiddenExe(), 1);
  EXPECT_EQ(pMlcGlobalData->bMLCSetupDone, 1u);
  // This process and the companion program, which attaches for itself.
  EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 2u);
  HWND host = Hidden();
  ASSERT_TRUE(IsWindow(host));
  DWORD pid = 0;
  GetWindowThreadProcessId(host, &pid);
  EXPECT_NE(pid, GetCurrentProcessId());
  // A second start finds it set up.
  EXPECT_EQ(LaunchHiddenExe(), 1);
  EXPECT_TRUE(PostMessageW(host, WM_MLC_POLL_TIMER, MLC_TIMER_SHORT, 100));
  EXPECT_TRUE(PostMessageW(host, WM_MLC_POLL_NOW, 0, 0));
  EXPECT_TRUE(PostMessageW(host, WM_MLC_POLL_TIMER, MLC_TIMER_STOP, 0));
  // Posted messages keep their order, so the close is handled after the three timer messages
  // above.
  EXPECT_EQ(KillHiddenExe(), 1);
  // The count falls at the program's detach, after its cleanup, so the fields below can be read
  // without another wait.
  EXPECT_TRUE(Eventually([&] { return pMlcGlobalData->dwMlcAttachCount == 1; }));
  EXPECT_EQ(pMlcGlobalData->bMLCSetupDone, 0u);
  EXPECT_EQ(pMlcGlobalData->hHiddenWindow, 0u);
  EXPECT_FALSE(IsWindow(host));
}

}  // namespace
