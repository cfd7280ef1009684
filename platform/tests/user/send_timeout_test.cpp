// Sends whose wait is bounded by the platform clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <nt/user.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/testing.h>

namespace {

using plat::testing::Child;

std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

// Blocks until the child has written its handle as a line of hexadecimal text. An empty line gives
// null instead of reaching std::stoul, which would throw, so callers must check for null.
HWND ReadHandle(const std::string& file) {
  const std::string line = plat::testing::WaitForFileLine(RootFile(file));
  return line.empty() ? nullptr : HandleFrom32<HWND>(uint32_t(std::stoul(line, nullptr, 16)));
}

// WM_USER + 9 answers 0 on purpose, to tell a zero answer apart from a failed send.
LRESULT CALLBACK Doubler(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return LRESULT(w * 2);
  if (m == WM_USER + 9) return 0;
  return DefWindowProcW(h, m, w, l);
}

TEST(SendTimeout, AnAnsweringReceiverAnswersWithinTheTime) {
  HWND b = nullptr;
  Child child("user_child", {"serve", "B", RootFile("B")});
  b = ReadHandle("B");
  ASSERT_NE(b, nullptr);
  DWORD_PTR answer = 0;
  // The return value only says whether the send succeeded; the receiver's answer comes back
  // through the last argument, here 21 * 2 = 42.
  EXPECT_NE(SendMessageTimeoutW(b, WM_USER + 1, 21, 0, SMTO_NORMAL, 5000, &answer), 0);
  EXPECT_EQ(answer, 42u);

  // A window of this thread is called directly; an answer of 0 is success.
  WNDCLASSW wc{};
  wc.lpfnWndProc = Doubler;
  wc.lpszClassName = u"Doubler";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND own = CreateWindowExW(0, u"Doubler", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Preset to a nonzero value, so the 0 expected below proves that the answer was written.
  answer = 7;
  EXPECT_NE(SendMessageTimeoutW(own, WM_USER + 9, 0, 0, SMTO_NORMAL, 0, &answer), 0);
  EXPECT_EQ(answer, 0u);
  DestroyWindow(own);

  // No window: the send's own error.
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(own, WM_USER + 1, 1, 0, SMTO_NORMAL, 5000, &answer), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  ASSERT_TRUE(PostMessageW(b, WM_CLOSE, 0, 0));
  EXPECT_EQ(child.Wait(), 5);
}

TEST(SendTimeout, AStuckReceiverTimesOutOnThePlatformClock) {
  // Virtual time starts at 0, so the clock reading after the send can be compared directly with
  // the 3000 ms limit.
  plat::clock::SetVirtual(true, 0);
  Child child("user_child", {"stuck", "S", RootFile("S"), RootFile("go")});
  HWND s = ReadHandle("S");
  ASSERT_NE(s, nullptr);
  std::atomic<bool> stop{false};
  // The send blocks this thread, so a second one has to move the clock; at 50 ms a step, 3000 ms
  // takes 60 steps.
  std::thread clockHand([&] {
    while (!stop) {
      plat::clock::Advance(50);
      plat::clock::PollPause();
    }
  });
  DWORD_PTR answer = 99;
  SetLastError(0);
  const LRESULT sent = SendMessageTimeoutW(s, WM_USER + 1, 21, 0, SMTO_NORMAL, 3000, &answer);
  const DWORD error = GetLastError();
  // Read while the other thread may still be advancing the clock, so only a lower bound can be
  // checked.
  const uint64_t endedAt = plat::clock::NowMs();
  stop = true;
  clockHand.join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(error, DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(answer, 0u);
  EXPECT_GE(endedAt, 3000u);
  // The child got this path at its start; the file is created only after the send has timed out.
  FILE* go = std::fopen(RootFile("go").c_str(), "w");
  ASSERT_NE(go, nullptr);
  std::fclose(go);
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
