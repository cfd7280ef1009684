#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <nt/kernel.h>
#include <nt/dialog.h>
#include <nt/user.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/user.h>

namespace {

using plat::testing::Child;

std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

HWND ReadHandle(const std::string& file) {
  std::string line = plat::testing::WaitForFileLine(RootFile(file));
  return line.empty() ? nullptr : HandleFrom32<HWND>(uint32_t(std::stoul(line, nullptr, 16)));
}

std::vector<WPARAM> gPosts;
uint32_t gSender = 0;  // the sending process of the last WM_USER+1 or WM_USER+2

LRESULT CALLBACK Own(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1 || m == WM_USER + 2) gSender = plat::user::MessageSenderProcess();
  if (m == WM_USER + 1) return LRESULT(w * 2);
  if (m == WM_USER + 2) gPosts.push_back(w);
  return DefWindowProcW(h, m, w, l);
}

// The child's answer to a question about posts, asked until it is the one
// wanted (or negative, or too long): sends are served before waiting posts,
// so an answer may lag behind posts made just before.
LRESULT AnswerOnceItIs(HWND child, UINT question, LRESULT want) {
  LRESULT got = 0;
  for (int i = 0; i < 20000 && (got = SendMessageW(child, question, 0, 0)) >= 0 && got != want; ++i)
    plat::clock::PollPause();
  return got;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPosts.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Own;
    wc.lpszClassName = u"Own";
    ASSERT_NE(RegisterClassW(&wc), 0);
    own_ = CreateWindowExW(0, u"Own", u"tester", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own_, nullptr);
  }

  // Starts a child serving a window of that title.
  std::unique_ptr<Child> Serve(const std::string& title, HWND* window) {
    auto child = std::make_unique<Child>("user_child", std::vector<std::string>{"serve", title, RootFile(title)});
    *window = ReadHandle(title);
    return child;
  }

  plat::testing::TempRoot root_;
  HWND own_ = nullptr;
};

TEST_F(ProcessTest, TwoProcessesSendPostAndFindEachOther) {
  HWND b = nullptr;
  auto child = Serve("B", &b);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(IsWindow(b));
  EXPECT_EQ(FindWindowW(u"UserChildClass", u"b"), b);
  WCHAR title[8];
  EXPECT_EQ(GetWindowTextW(b, title, 8), 1);
  EXPECT_EQ(std::u16string(title), u"B");
  DWORD pid = 0;
  GetWindowThreadProcessId(b, &pid);
  EXPECT_EQ(pid, DWORD(child->pid()));

  EXPECT_EQ(SendMessageW(b, WM_USER + 1, 21, 0), 42);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(PostMessageW(b, WM_USER + 2, WPARAM(i), 0)) << i;
  EXPECT_EQ(AnswerOnceItIs(b, WM_USER + 3, 40), 40);  // every post, in order

  // The child sends back to us while we wait for its answer.
  EXPECT_EQ(SendMessageW(b, WM_USER + 4, HandleToUlong(own_), 7), 1014);

  // Pointers of ours mean nothing there; the title is set through the table.
  const WCHAR* text = u"renamed";
  SetLastError(0);
  EXPECT_EQ(SendMessageW(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY));
  EXPECT_FALSE(PostMessageW(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY));
  // So do the strings of list and combo boxes.
  for (UINT m : {UINT(CB_ADDSTRING), UINT(CB_GETLBTEXT), UINT(LB_ADDSTRING), UINT(LB_FINDSTRINGEXACT)}) {
    SetLastError(0);
    EXPECT_EQ(SendMessageW(b, m, 0, reinterpret_cast<LPARAM>(text)), 0) << m;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY)) << m;
  }
  EXPECT_TRUE(SetWindowTextW(b, text));
  EXPECT_EQ(FindWindowW(nullptr, u"renamed"), b);

  plat::user::BroadcastWinIniChange(u"devices");
  EXPECT_EQ(AnswerOnceItIs(b, WM_USER + 6, 1), 1);

  ASSERT_TRUE(PostMessageW(b, WM_CLOSE, 0, 0));  // its loop ends with its main window
  EXPECT_EQ(child->Wait(), 5);
  EXPECT_FALSE(IsWindow(b));
  SetLastError(0);
  EXPECT_EQ(SendMessageW(b, WM_USER + 1, 1, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageW(b, WM_USER + 1, 1, 0));
}

TEST_F(ProcessTest, AHandlerKnowsTheProcessThatSentOrPostedItsMessage) {
  HWND b = nullptr;
  auto child = Serve("B", &b);
  ASSERT_NE(b, nullptr);
  const uint32_t self = uint32_t(::getpid());
  const uint32_t other = uint32_t(child->pid());
  EXPECT_EQ(SendMessageW(own_, WM_USER + 1, 1, 0), 2);
  EXPECT_EQ(gSender, self);
  // The child's send, served while we wait for it.
  EXPECT_EQ(SendMessageW(b, WM_USER + 4, HandleToUlong(own_), 7), 1014);
  EXPECT_EQ(gSender, other);
  EXPECT_EQ(plat::user::MessageSenderProcess(), self);  // no message handled now
  // The child's post, and then one of our own.
  EXPECT_EQ(SendMessageW(b, WM_USER + 7, HandleToUlong(own_), 9), 1);
  MSG m;
  while (gPosts.empty() && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_EQ(gSender, other);
  ASSERT_TRUE(PostMessageW(own_, WM_USER + 2, 10, 0));
  while (gPosts.size() < 2 && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_EQ(gSender, self);
  ASSERT_TRUE(PostMessageW(b, WM_CLOSE, 0, 0));
  EXPECT_EQ(child->Wait(), 5);
}

TEST_F(ProcessTest, ThreeProcessesPostSendAndFindWindows) {
  HWND b = nullptr, c = nullptr;
  auto childB = Serve("B", &b);
  auto childC = Serve("C", &c);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  // B posts to C on our behalf; then B asks C something while we wait on B.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SendMessageW(b, WM_USER + 7, HandleToUlong(c), i), TRUE);
  EXPECT_EQ(SendMessageW(b, WM_USER + 4, HandleToUlong(c), 50), 1100);
  EXPECT_EQ(AnswerOnceItIs(c, WM_USER + 3, 5), 5);

  // A process without windows finds C by class and title and sends to it.
  Child finder("user_child", {"find-send", "C", RootFile("found")});
  EXPECT_EQ(finder.Wait(), 0);
  EXPECT_EQ(plat::testing::WaitForFileLine(RootFile("found")), "42");

  // And one posts to us: more posts than a datagram queue holds at once.
  Child poster("user_child", {"post-to", "tester", "30"});
  MSG msg;
  while (gPosts.size() < 30 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(poster.Wait(), 0);
  ASSERT_EQ(gPosts.size(), 30u);
  for (size_t i = 0; i < gPosts.size(); ++i) EXPECT_EQ(gPosts[i], i);

  std::vector<HWND> all;
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  EXPECT_EQ(all.size(), 3u);
  PostMessageW(b, WM_CLOSE, 0, 0);
  PostMessageW(c, WM_CLOSE, 0, 0);
  EXPECT_EQ(childB->Wait(), 5);
  EXPECT_EQ(childC->Wait(), 5);
}

TEST_F(ProcessTest, ASendFailsWhenTheReceiverDiesWithItPending) {
  HWND b = nullptr;
  auto child = Serve("B", &b);
  ASSERT_NE(b, nullptr);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(b, WM_USER + 5, 0, 0), 0);  // it ends while handling the message
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(child->Wait(), 3);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(FindWindowW(nullptr, u"B"), nullptr);
}

TEST_F(ProcessTest, AKilledOwnerLeavesNoWindowBehind) {
  HWND b = nullptr;
  auto child = Serve("B", &b);
  ASSERT_NE(b, nullptr);
  child->Kill();
  child->Wait();
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(PostMessageW(b, WM_USER + 2, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(ProcessTest, APostToAFullQueueWaitsTenSecondsThenFails) {
  plat::clock::SetVirtual(true, 0);
  Child child("user_child", {"stuck", "S", RootFile("S"), RootFile("go")});
  HWND s = ReadHandle("S");
  ASSERT_NE(s, nullptr);
  std::atomic<bool> stop{false};
  std::thread clockHand([&] {
    while (!stop) {
      plat::clock::Advance(100);
      plat::clock::PollPause();
    }
  });
  int posted = 0;
  while (posted < 1000 && PostMessageW(s, WM_USER + 2, WPARAM(posted), 0)) ++posted;
  const DWORD error = GetLastError();
  const uint64_t failedAt = plat::clock::NowMs();
  stop = true;
  clockHand.join();
  EXPECT_EQ(error, DWORD(ERROR_NOT_ENOUGH_QUOTA));
  EXPECT_GT(posted, 0);
  EXPECT_LT(posted, 1000);
  EXPECT_GE(failedAt, 10000u);
  Touch(RootFile("go"));
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ProcessTest, WaitForInputIdleWaitsForTheFirstIdleLoop) {
  std::u16string cmd = u"user_child idle-after " + plat::ToUtf16(RootFile("go"));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 50), DWORD(WAIT_TIMEOUT));
  Touch(RootFile("go"));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 30000), 0u);
  HWND late = FindWindowW(nullptr, u"late");
  ASSERT_NE(late, nullptr);
  PostMessageW(late, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 0), WAIT_FAILED);  // gone
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  std::u16string quick = u"user_child nothing";
  ASSERT_TRUE(CreateProcessW(nullptr, quick.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 30000), WAIT_FAILED);  // ended without a message loop
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(WaitForInputIdle(nullptr, 0), WAIT_FAILED);
}

TEST_F(ProcessTest, QueuesWorkUnderADeepRoot) {
  std::string deep = root_.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(plat::root::Use(deep));
  plat::machine::Set("ModuleDir", plat::testing::ModuleDir());
  HWND b = nullptr;
  auto child = Serve("Deep", &b);
  ASSERT_NE(b, nullptr);
  LRESULT answer = 0;
  std::thread sender([&] { answer = SendMessageW(b, WM_USER + 1, 4, 0); });  // a queue in the new root
  sender.join();
  EXPECT_EQ(answer, 8);
  PostMessageW(b, WM_CLOSE, 0, 0);
  EXPECT_EQ(child->Wait(), 5);
}

// A thread whose queue was made under one root (own_'s) and that moves to
// another is reached there by the processes of the new root.
TEST_F(ProcessTest, AThreadThatMovesToAnotherRootIsReachedThere) {
  ASSERT_TRUE(PostMessageW(own_, WM_USER + 2, 100, 0));
  plat::testing::TempRoot next;
  HWND moved = CreateWindowExW(0, u"Own", u"moved", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(moved, nullptr);
  Child poster("user_child", {"post-to", "moved", "3"});
  ASSERT_EQ(poster.Wait(), 0);
  MSG msg;
  while (gPosts.size() < 4 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // What was posted before the move is still there, ahead of the new root's.
  EXPECT_EQ(gPosts, (std::vector<WPARAM>{100, 0, 1, 2}));
  DestroyWindow(moved);
}

}  // namespace
