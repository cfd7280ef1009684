/*
 * Exercises the message queue inside one process: the order of posts and sends, filters, nested
 * and modal loops, timers, waits and the WM_WININICHANGE broadcast. The fixture creates a window
 * on the test thread, whose procedure records what reaches it in globals. Helper threads post or
 * send to that window while the test thread pumps its queue, and the log is compared afterwards.
 * The recording runs on the test thread, so the log has no lock. Tests that depend on time switch
 * to a virtual clock, which stands still until something advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nt/kernel.h>
#include <nt/msgbox.h>
#include <nt/user.h>
#include <plat/clock.h>
#include <plat/prompts.h>
#include <plat/testing.h>
#include <plat/user.h>

namespace {

// What the window procedures saw, in order: message and wParam.
std::vector<std::pair<UINT, WPARAM>> gLog;
std::u16string gIniText;
std::string gIniTextA;
// The only window the nested loop takes posts for; set it before WM_USER+10 is dispatched.
HWND gWaitWindow = nullptr;
// Ends the nested loop. It needs no atomic, because the wait window belongs to the same thread
// that runs the loop.
bool gNestedDone = false;

// WM_USER+1 answers twice its wParam, so a sender can tell a real answer from the 0 of a failed
// send.
LRESULT CALLBACK Logging(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_USER + 1:
      gLog.emplace_back(m, w);
      return LRESULT(w * 2);
    case WM_USER + 2:
    case WM_TIMER:
      gLog.emplace_back(m, w);
      return 0;
    case WM_USER + 10: {  // a nested loop that serves only the wait window
      MSG msg;
      while (!gNestedDone) {
        // Blocks between rounds instead of spinning. The peek below takes posts for the wait
        // window alone, yet sends to other windows of the thread are still served inside it. A
        // failed wait leaves the loop, which would otherwise never rest.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED) break;
        while (PeekMessageW(&msg, gWaitWindow, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      }
      return 0;
    }
    case WM_USER + 11:
      gNestedDone = true;
      return 0;
    case WM_WININICHANGE:
      // Copied at once, since the pointer is good only while the message is being handled.
      gIniText = l ? reinterpret_cast<const WCHAR*>(l) : u"";
      return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Registered through RegisterClassA, so its text has to arrive as narrow characters.
LRESULT CALLBACK LoggingA(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_WININICHANGE) gIniTextA = l ? reinterpret_cast<const char*>(l) : "";
  return DefWindowProcA(h, m, w, l);
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each fixture, so what the previous test left is cleared before the
    // window exists.
    gLog.clear();
    gIniText.clear();
    gIniTextA.clear();
    gNestedDone = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = Logging;
    wc.lpszClassName = u"Logging";
    ASSERT_NE(RegisterClassW(&wc), 0);
    window_ = CreateWindowExW(0, u"Logging", u"main", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }

  // Dispatches what is waiting, without blocking.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Constructed before SetUp runs, so the window is created under this root.
  plat::testing::TempRoot root_;
  HWND window_ = nullptr;
};

using Log = std::vector<std::pair<UINT, WPARAM>>;

TEST_F(MessageTest, PostsComeInOrderAndSendsGoFirst) {
  // Atomic because both threads use it while running. The plain answer is read only after join.
  std::atomic<bool> posted{false};
  LRESULT answer = 0;
  std::thread other([&] {
    PostMessageW(window_, WM_USER + 2, 1, 0);
    PostMessageW(window_, WM_USER + 2, 2, 0);
    posted = true;
    answer = SendMessageW(window_, WM_USER + 1, 21, 0);
  });
  while (!posted) plat::clock::PollPause();
  // Wait until the send is queued too; it is served before the earlier posts.
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
  MSG msg;
  // The waiting send is served inside this call, which then returns the first post. That is how
  // two dispatches give three log entries.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  DispatchMessageW(&msg);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  DispatchMessageW(&msg);
  other.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(gLog, (Log{{WM_USER + 1, 21}, {WM_USER + 2, 1}, {WM_USER + 2, 2}}));
}

TEST_F(MessageTest, ASendToOwnWindowCallsItAtOnce) {
  ASSERT_TRUE(PostMessageW(window_, WM_USER + 2, 1, 0));
  // The post is already queued, but a send to a window of the calling thread is a direct call and
  // overtakes it.
  EXPECT_EQ(SendMessageW(window_, WM_USER + 1, 4, 0), 8);
  Pump();
  EXPECT_EQ(gLog, (Log{{WM_USER + 1, 4}, {WM_USER + 2, 1}}));
}

TEST_F(MessageTest, FiltersByWindowAndRangeLeaveTheRestQueued) {
  HWND second = CreateWindowExW(0, u"Logging", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(window_, WM_USER + 2, 1, 0);
  PostMessageW(second, WM_USER + 2, 2, 0);
  PostMessageW(window_, WM_USER + 1, 3, 0);
  PostMessageW(nullptr, WM_USER + 2, 4, 0);  // a thread message
  MSG msg;
  // PM_NOREMOVE leaves message 2 queued, so it turns up again in rest.
  ASSERT_TRUE(PeekMessageW(&msg, second, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // Equal bounds select the single message WM_USER+1, although two older posts stand before it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // A window handle of -1 selects messages posted to the thread itself, whose hwnd is null.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(LONG_PTR(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 4u);
  std::vector<WPARAM> rest;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) rest.push_back(msg.wParam);
  EXPECT_EQ(rest, (std::vector<WPARAM>{1, 2}));
  // An unknown window gives -1, not FALSE, which is why the loops here compare the result with 0
  // by "> 0".
  EXPECT_EQ(GetMessageW(&msg, HandleFrom32<HWND>(0x12345), 0, 0), -1);
}

TEST_F(MessageTest, SendsAreServedInsideANestedLoop) {
  gWaitWindow = CreateWindowExW(0, u"Logging", u"wait", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(gWaitWindow, nullptr);
  ASSERT_TRUE(PostMessageW(window_, WM_USER + 10, 0, 0));
  LRESULT answer = 0;
  std::thread other([&] {
    answer = SendMessageW(window_, WM_USER + 1, 5, 0);  // served although the loop filters another window
    PostMessageW(window_, WM_USER + 2, 6, 0);            // waits for the outer loop
    PostMessageW(gWaitWindow, WM_USER + 11, 0, 0);       // ends the nested loop
  });
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  DispatchMessageW(&msg);  // runs the nested loop until the wait window is told
  other.join();
  EXPECT_EQ(answer, 10);
  // Post 6 is missing so far: the nested loop left it for the pump that follows.
  EXPECT_EQ(gLog, (Log{{WM_USER + 1, 5}}));
  Pump();
  EXPECT_EQ(gLog, (Log{{WM_USER + 1, 5}, {WM_USER + 2, 6}}));
}

TEST_F(MessageTest, ASendFailsWhenTheReceivingThreadEndsWithoutServingIt) {
  std::atomic<HWND> theirs{nullptr};
  std::thread owner([&] {
    HWND h = CreateWindowExW(0, u"Logging", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    theirs = h;
    // Returns once the send has arrived, without reading a message, so the send is still pending
    // when the thread ends and its window goes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);  // then ends, serving nothing
  });
  while (!theirs) plat::clock::PollPause();
  SetLastError(0);
  // The sender must be released with 0 and an error instead of waiting for ever. The last error is
  // cleared beforehand so that the code read next comes from this call.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 1, 3, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  owner.join();
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_TRUE(gLog.empty());
}

TEST_F(MessageTest, AModalBoxServesTheQueueAndKeepsTheQuitForTheLoop) {
  LRESULT answer = 0;
  std::thread other([&] { answer = SendMessageW(window_, WM_USER + 1, 8, 0); });
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
  PostMessageW(window_, WM_USER + 2, 9, 0);
  // The quit is requested before the box opens. The box has to handle the send and the post, yet
  // leave the quit and its code 4 for the loop outside.
  PostQuitMessage(4);
  // Starts at a value the log cannot reach here, so a hook that never ran would show.
  size_t seenByBox = 99;
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view, std::u16string_view, UINT) {
    seenByBox = gLog.size();
    return IDOK;
  });
  EXPECT_EQ(MessageBoxW(window_, u"text", u"caption", MB_OKCANCEL), IDOK);
  other.join();
  EXPECT_EQ(seenByBox, 2u);  // the send and the post were handled while the box was up
  EXPECT_EQ(answer, 16);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(MessageTest, TimersFireOnTheVirtualClock) {
  // The clock starts at 1000 and the period is 100, so nothing is due at 1099 and the tick comes
  // at 1100.
  plat::clock::SetVirtual(true, 1000);
  ASSERT_EQ(SetTimer(window_, 7, 100, nullptr), 7u);
  MSG msg;
  plat::clock::Advance(99);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  plat::clock::Advance(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));  // a look does not restart the period
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  EXPECT_EQ(msg.hwnd, window_);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // Three whole periods pass, but only one WM_TIMER comes out.
  plat::clock::Advance(350);  // late ticks come as one
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // Posted messages go before a due timer.
  plat::clock::Advance(100);
  PostMessageW(window_, WM_USER + 2, 1, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_USER + 2));
  ASSERT_TRUE(KillTimer(window_, 7));
  // The timer was due when it was killed, and its unread tick must vanish with it.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(window_, 7));
}

std::atomic<int> gTicks{0};
// Runs on the thread that dispatches; the third tick posts the quit that ends the test's loop.
void CALLBACK Tick(HWND, UINT m, UINT_PTR, DWORD) {
  if (m == WM_TIMER && ++gTicks == 3) PostQuitMessage(0);
}

TEST_F(MessageTest, AMessageLoopRunsTimerProceduresAsTheClockMoves) {
  plat::clock::SetVirtual(true, 0);
  gTicks = 0;
  // Without a window the id passed in is ignored and a new one is returned, which the later calls
  // must use.
  UINT_PTR id = SetTimer(nullptr, 0, 50, Tick);
  ASSERT_NE(id, 0u);
  EXPECT_NE(SetTimer(nullptr, 0, 50, Tick), id);  // each thread timer has its own id
  // Relies on the second id being the first plus one. Left running, that timer would add its own
  // ticks to the count.
  ASSERT_TRUE(KillTimer(nullptr, id + 1));
  std::atomic<bool> stop{false};
  // GetMessageW blocks the test thread, so another thread has to move the virtual time that makes
  // the timer due.
  std::thread clockHand([&] {
    while (!stop) {
      plat::clock::Advance(10);
      plat::clock::PollPause();
    }
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  stop = true;
  clockHand.join();
  EXPECT_EQ(gTicks, 3);

  // A WM_TIMER posted by someone else never reaches an unknown procedure.
  PostMessageW(nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&Tick) + 1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  EXPECT_EQ(gTicks, 3);
}

TEST_F(MessageTest, MsgWaitWakesForObjectsInputOrTime) {
  // Manual-reset and signalled from the start, so a successful wait does not consume it and
  // ResetEvent is needed before the timeout case.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  ResetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
  PostMessageW(window_, WM_USER + 2, 1, 0);
  // The queue holds a post, but this mask asks for sends only, so the wait times out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_SENDMESSAGE), DWORD(WAIT_TIMEOUT));
  // Input is reported one past the last handle: with one handle, WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  plat::clock::SetVirtual(true, 0);
  // Removes the post, which would otherwise end the 400 ms wait below at once.
  Pump();
  std::atomic<bool> stop{false};
  std::thread clockHand([&] {
    while (!stop) {
      plat::clock::Advance(50);
      plat::clock::PollPause();
    }
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 400, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
  stop = true;
  clockHand.join();
  // No such handle is open, so the wait must fail outright, not time out.
  HANDLE bad = HandleFrom32<HANDLE>(0x7FFFF0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(event);
}

TEST_F(MessageTest, WinIniChangeCarriesItsSectionToEveryTopLevelWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = LoggingA;
  wc.lpszClassName = "Narrow";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND narrow = CreateWindowExA(0, "Narrow", "n", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(narrow, nullptr);
  {
    std::u16string section = u"devices";
    // One wide call reaches both windows, and each must get the section in the character width of
    // its class.
    plat::user::BroadcastWinIniChange(section.c_str());
    section = u"changed";  // the posts carry their own copy
  }
  Pump();
  EXPECT_EQ(gIniText, u"devices");
  EXPECT_EQ(gIniTextA, "devices");
}

}  // namespace
