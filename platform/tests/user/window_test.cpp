/*
 * Checks window classes, window handles, extra bytes, titles, visibility and message delivery
 * within a single thread. Most tests register a class through Register, create windows through
 * Make and then compare return values, last errors and messages with what they expect. Recording
 * is the default window procedure: it notes each message in the list gSeen points to, if there is
 * one, and turns WM_DESTROY into a quit message with code 3. A test that wants the list points
 * gSeen at a local object and must set it back to null before that object goes away.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/user.h>
#include <plat/testing.h>

namespace {

// The test framework builds a new fixture for each test, so each one runs with a temporary root of
// its own.
class WindowTest : public ::testing::Test {
 protected:
  plat::testing::TempRoot root_;
};

struct Seen {
  std::vector<UINT> messages;
};
Seen* gSeen = nullptr;

LRESULT CALLBACK Recording(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (gSeen) gSeen->messages.push_back(m);
  // Destroying any window of this procedure posts a quit, which the message loop test relies on
  // and other tests may find in their queue.
  if (m == WM_DESTROY) PostQuitMessage(3);
  return DefWindowProcW(h, m, w, l);
}

// The defaults give a class without extra bytes; tests of extra storage pass the sizes in bytes.
ATOM Register(const WCHAR* name, WNDPROC proc = Recording, int classExtra = 0, int windowExtra = 0) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.cbClsExtra = classExtra;
  wc.cbWndExtra = windowExtra;
  return RegisterClassW(&wc);
}

// Without WS_VISIBLE in the style the window starts hidden, and a null parent makes it a top-level
// window.
HWND Make(const WCHAR* cls, const WCHAR* title = u"", HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
  return CreateWindowExW(0, cls, title, style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

TEST_F(WindowTest, ClassesAreRegisteredOnceAndDescribeThemselves) {
  ATOM atom = Register(u"Cls", Recording, 8, 12);
  ASSERT_NE(atom, 0);
  // Class names compare without regard to case, so this is a duplicate of "Cls".
  EXPECT_EQ(Register(u"CLS"), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));

  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"cls", &wc));
  EXPECT_EQ(wc.lpfnWndProc, &Recording);
  EXPECT_EQ(wc.cbClsExtra, 8);
  EXPECT_EQ(wc.cbWndExtra, 12);
  WNDCLASSA wa{};
  EXPECT_TRUE(GetClassInfoA(nullptr, "Cls", &wa));
  EXPECT_EQ(wa.cbWndExtra, 12);

  HWND h = Make(MAKEINTATOM(atom));
  ASSERT_NE(h, nullptr);
  // A class can't be removed while a window of it exists; the same request succeeds once the
  // window is destroyed.
  EXPECT_FALSE(UnregisterClassW(u"Cls", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_TRUE(UnregisterClassA("CLS", nullptr));
  EXPECT_FALSE(GetClassInfoW(nullptr, u"Cls", &wc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
  EXPECT_EQ(Make(u"Cls"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(WindowTest, ExtraBytesAreZeroedBoundedAndLittleEndian) {
  ASSERT_NE(Register(u"Extra", Recording, 4, 12), 0);
  HWND h = Make(u"Extra");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetWindowLongW(h, 8), 0);
  // The 12 window bytes are filled as a word at 0, a long at 4 to 7, and words at 8 and 10. Each
  // setter returns the previous value, so the zeros also show that the storage started cleared.
  EXPECT_EQ(SetWindowWord(h, 0, 0x1234), 0);
  EXPECT_EQ(SetWindowLongW(h, 4, LONG(0xCAFEF00D)), 0);
  EXPECT_EQ(SetWindowWord(h, 8, 7), 0);
  EXPECT_EQ(SetWindowWord(h, 10, 1), 0);
  EXPECT_EQ(GetWindowWord(h, 0), 0x1234);
  EXPECT_EQ(GetWindowLongW(h, 4), LONG(0xCAFEF00D));
  EXPECT_EQ(GetWindowWord(h, 6), 0xCAFE);  // the high half of the long at 4
  // The word at 8 is the low half and the word at 10 the high half: 7 and 1 read together as
  // 0x00010007.
  EXPECT_EQ(GetWindowLongW(h, 8), 0x00010007);
  EXPECT_EQ(SetWindowWord(h, 0, 9), 0x1234);  // the previous value comes back

  SetLastError(0);
  // The whole value must fit, not just its first byte: a word at 11 would end at 13 and a long at
  // 10 would end at 14, both past 12.
  EXPECT_EQ(GetWindowWord(h, 11), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(SetWindowLongW(h, 10, 5), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowWord(h, 10), 1);  // unchanged by the refused write

  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 77);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), LONG_PTR(&Recording));
  // Class bytes are separate from window bytes; the class has 4 of them, so a long fits only at
  // index 0.
  EXPECT_EQ(SetClassLongW(h, 0, 42), 0u);
  EXPECT_EQ(GetClassLongW(h, 0), 42u);
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessages) {
  Seen seen;
  gSeen = &seen;
  ASSERT_NE(Register(u"Rec"), 0);
  HWND parent = Make(u"Rec", u"parent");
  HWND child = Make(u"Rec", u"child", parent, WS_CHILD | WS_VISIBLE);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  // The first pair comes from the hidden parent. The child was created with WS_VISIBLE, which adds
  // WM_SHOWWINDOW after its own pair.
  EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW}));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_FALSE(IsWindowVisible(parent));
  seen.messages.clear();
  EXPECT_TRUE(DestroyWindow(parent));
  gSeen = nullptr;
  // Only message numbers are recorded, not their windows: both WM_DESTROY messages come before
  // either WM_NCDESTROY.
  EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
}

LRESULT CALLBACK Refusing(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Answering -1 to WM_CREATE makes the creation call destroy the window and return null.
  if (m == WM_CREATE) return -1;
  return DefWindowProcW(h, m, w, l);
}

TEST_F(WindowTest, AWindowThatRefusesCreationIsNotMade) {
  ASSERT_NE(Register(u"Refuse", Refusing), 0);
  EXPECT_EQ(Make(u"Refuse"), nullptr);
  EXPECT_TRUE(UnregisterClassW(u"Refuse", nullptr));  // nothing of the class is left
}

TEST_F(WindowTest, HandlesAreMachineWide32BitValuesNotReusedSoon) {
  ASSERT_NE(Register(u"Many"), 0);
  HWND first = Make(u"Many");
  ASSERT_NE(first, nullptr);
  const uint32_t v = HandleToUlong(first);
  EXPECT_EQ(v >> 31, 0u);  // positive, so it survives any 32-bit field
  EXPECT_EQ(HandleFrom32<HWND>(v), first);
  ASSERT_TRUE(DestroyWindow(first));
  EXPECT_FALSE(IsWindow(first));

  // Far more windows than the table has slots: the stale value never returns.
  std::set<uint32_t> seen{v};
  for (int i = 0; i < 5000; ++i) {
    HWND h = Make(u"Many");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(seen.insert(HandleToUlong(h)).second) << i;
    // Destroying each window before making the next gives its slot every chance to be reused.
    ASSERT_TRUE(DestroyWindow(h));
  }
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(DestroyWindow(first));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(IsWindow(HandleFrom32<HWND>(0x7FFF7FFF)));
}

TEST_F(WindowTest, TitlesFindAndEnumerateTopLevelWindows) {
  ASSERT_NE(Register(u"Finder"), 0);
  HWND a = Make(u"Finder", u"Alpha");
  HWND b = Make(u"Finder", u"Beta");
  // Has the same class and title as its parent, so a search or listing that wrongly included
  // children would show it.
  HWND child = Make(u"Finder", u"Alpha", a, WS_CHILD);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(FindWindowW(u"FINDER", u"alpha"), a);
  EXPECT_EQ(FindWindowW(nullptr, u"Beta"), b);
  EXPECT_EQ(FindWindowA("finder", "BETA"), b);
  EXPECT_EQ(FindWindowW(u"Other", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Gamma"), nullptr);

  std::vector<HWND> listed;
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        // The callback can't capture anything, so the vector travels through the LPARAM; returning
        // TRUE keeps the enumeration going.
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listed));
  EXPECT_EQ(listed, (std::vector<HWND>{a, b}));

  ASSERT_TRUE(SetWindowTextW(b, u"Gamma"));
  EXPECT_EQ(FindWindowW(nullptr, u"Gamma"), b);
  WCHAR buf[4];
  // The room includes the terminator, so 4 characters hold "Gam" and the count returned is 3,
  // while the full length stays 5.
  EXPECT_EQ(GetWindowTextW(b, buf, 4), 3);  // cut to the room given
  EXPECT_EQ(std::u16string(buf), u"Gam");
  EXPECT_EQ(GetWindowTextLengthW(b), 5);
  WCHAR full[16];
  EXPECT_EQ(SendMessageW(b, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(full)), 5);
  EXPECT_EQ(std::u16string(full), u"Gamma");
  char narrow[16];
  EXPECT_EQ(GetWindowTextA(a, narrow, 16), 5);
  EXPECT_STREQ(narrow, "Alpha");

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST_F(WindowTest, AnAnsiWindowGetsItsTitleInItsOwnCharacters) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Narrow";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND h = CreateWindowExA(0, "Narrow", "caf\xe9", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  // The byte 0xE9 has to become U+00E9 in the stored title; the search then matches its capital,
  // U+00C9, because case is ignored.
  EXPECT_EQ(FindWindowW(u"narrow", u"CAF\u00c9"), h);
  ASSERT_TRUE(SetWindowTextA(h, "Status"));
  char buf[16];
  EXPECT_EQ(GetWindowTextA(h, buf, 16), 6);
  EXPECT_STREQ(buf, "Status");
}

TEST_F(WindowTest, ShowWindowReportsThePreviousStateAndTellsTheWindow) {
  Seen seen;
  gSeen = &seen;
  ASSERT_NE(Register(u"Show"), 0);
  HWND h = Make(u"Show");
  // Drops the messages of creation, leaving only those that ShowWindow causes.
  seen.messages.clear();
  EXPECT_FALSE(ShowWindow(h, SW_SHOWMINNOACTIVE));
  // The window is already visible, so this call returns TRUE but sends no WM_SHOWWINDOW; three
  // calls therefore give two messages.
  EXPECT_TRUE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  gSeen = nullptr;
  EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_SHOWWINDOW, WM_SHOWWINDOW}));
  EXPECT_FALSE(IsWindowVisible(h));
}

TEST_F(WindowTest, TheLoopEndsWhenTheMainWindowIsDestroyed) {
  ASSERT_NE(Register(u"Main"), 0);
  HWND h = Make(u"Main");
  ASSERT_TRUE(PostMessageW(h, WM_USER, 0, 0));
  ASSERT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));  // default handling destroys it
  MSG msg;
  int dispatched = 0;
  BOOL r;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error, so the loop stops on both and r tells
  // them apart. WM_USER and WM_CLOSE are dispatched, making 2; closing destroys the window, and
  // Recording then posts the quit with code 3.
  while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    DispatchMessageW(&msg);
    ++dispatched;
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(dispatched, 2);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, MessagesToADestroyedWindowFail) {
  ASSERT_NE(Register(u"Gone"), 0);
  HWND h = Make(u"Gone");
  HWND other = Make(u"Gone");
  ASSERT_TRUE(PostMessageW(h, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageW(other, WM_USER + 2, 0, 0));
  ASSERT_TRUE(SetTimer(h, 1, 10, nullptr));
  ASSERT_TRUE(DestroyWindow(h));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // the destroyed window's post is gone
  EXPECT_EQ(msg.hwnd, other);
  // The filter covers user messages only, so the quit that Recording posted during the destruction
  // doesn't count as a find here.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));

  SetLastError(0);
  EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  // A result of 0 could also be a valid answer, so the last error, cleared beforehand, is what
  // shows the failure.
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetWindowWord(h, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
  EXPECT_FALSE(KillTimer(h, 1));
}

TEST_F(WindowTest, RegisteredMessagesAreSharedByName) {
  UINT a = RegisterWindowMessageW(u"Brevant Status");
  EXPECT_GE(a, 0xC000u);
  // The wide and narrow calls share one table of names that ignores case, so both spellings give
  // the same number. Registered messages start at 0xC000, and 0 means failure, as for the empty
  // name below.
  EXPECT_EQ(RegisterWindowMessageA("BREVANT STATUS"), a);
  UINT b = RegisterWindowMessageW(u"Another");
  EXPECT_NE(b, a);
  EXPECT_GE(b, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace
