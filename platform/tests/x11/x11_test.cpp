// The layer's windows on a real X display: a dialog of a template appears,
// the display shows the layer's own picture, and the pointer and keys of
// the display reach the dialog's controls. Every wait is for an outside
// tool that itself waits, bounded, for the window; meanwhile the test
// thread serves its message loop as any program with windows does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nt/dialog.h>
#include <nt/gdi.h>
#include <nt/msgbox.h>
#include <nt/process.h>
#include <nt/resource.h>
#include <nt/sync.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>

extern char** environ;

namespace {

constexpr int kDialog = 300, kEdit = 310, kApply = 320;
constexpr UINT kToolDone = WM_APP + 7;
constexpr char kToolLimit[] = "20";  // seconds an outside tool may wait for the window

struct Seen {
  std::vector<WPARAM> commands;
  std::vector<DWORD> threads;  // the thread that heard each command
};
Seen* gSeen = nullptr;
// A face of unequal channels: a display that mixed them up would not match.
HBRUSH gFace = nullptr;

INT_PTR CALLBACK Proc(HWND, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_CTLCOLORDLG && gFace) return reinterpret_cast<INT_PTR>(gFace);
  if (m == WM_COMMAND && gSeen) {
    gSeen->commands.push_back(w);
    gSeen->threads.push_back(GetCurrentThreadId());
    return TRUE;
  }
  return FALSE;
}

struct ToolRun {
  int status = -1;
  std::string out;
};

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("BREVANT_TEST_DISPLAY");
    if (!display || !*display)
      GTEST_SKIP() << "no X display for these tests (BREVANT_TEST_DISPLAY is unset; scripts/test.sh starts Xvfb)";
    setenv("DISPLAY", display, 1);
    ASSERT_TRUE(plat::machine::Set("Windows", "x11"));
    gSeen = &seen_;
    if (!gFace) gFace = CreateSolidBrush(RGB(200, 120, 40));
    dialog_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialog), nullptr, Proc, 0);
    ASSERT_NE(dialog_, nullptr);
    // Other windows on the display never carry this process's caption.
    caption_ = "Backend Test Dialog " + std::to_string(::getpid());
    std::u16string wide(caption_.begin(), caption_.end());
    SetWindowTextW(dialog_, reinterpret_cast<LPCWSTR>(wide.c_str()));
    ShowWindow(dialog_, SW_SHOWNORMAL);
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    gSeen = nullptr;
  }

  // Runs an outside tool (under a time limit) on a thread of its own while
  // this thread serves its messages, the display's events among them.
  ToolRun Serve(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", kToolLimit});
    ToolRun run;
    const DWORD self = GetCurrentThreadId();
    std::thread tool([&] {
      int out[2];
      if (::pipe2(out, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
          ::close(out[1]);
          char buf[512];
          for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, size_t(n));
          int st = 0;
          if (::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) run.status = WEXITSTATUS(st);
        } else {
          ::close(out[1]);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[0]);
      }
      PostThreadMessageW(self, kToolDone, 0, 0);
    });
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      if (!m.hwnd && m.message == kToolDone) break;
      if (!IsDialogMessageW(dialog_, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    tool.join();
    return run;
  }

  // The X window of the dialog, once it is mapped.
  std::string FindWindow() { return FindWindow(caption_); }
  std::string FindWindow(const std::string& caption) {
    ToolRun r = Serve({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + caption + "$"});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out.substr(0, r.out.find('\n'));
  }

  // The centre of a control, in the dialog window's pixels.
  std::vector<std::string> PointerTo(const std::string& window, int control) {
    return PointerTo(window, dialog_, control);
  }
  std::vector<std::string> PointerTo(const std::string& window, HWND dialog, int control) {
    RECT d, c;
    GetWindowRect(dialog, &d);
    GetWindowRect(GetDlgItem(dialog, control), &c);
    return {"mousemove", "--window", window, std::to_string((c.left + c.right) / 2 - d.left),
            std::to_string((c.top + c.bottom) / 2 - d.top), "click", "1"};
  }

  std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  plat::testing::TempRoot root_;
  Seen seen_;
  HWND dialog_ = nullptr;
  std::string caption_;
};

// An X window dump: big-endian header words, the name, the colours, then
// the pixels in the server's byte order.
struct Dump {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB per pixel
};

bool ReadDump(const std::string& path, Dump* d) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto word = [&](size_t i) {
    return uint32_t(b[i * 4]) << 24 | uint32_t(b[i * 4 + 1]) << 16 | uint32_t(b[i * 4 + 2]) << 8 | b[i * 4 + 3];
  };
  if (b.size() < 100) return false;
  const uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5), byteOrder = word(7),
                 bitsPerPixel = word(11), bytesPerLine = word(12), red = word(14), green = word(15),
                 blue = word(16), colours = word(19);
  if (format != 2 || bitsPerPixel != 32) return false;  // 2: ZPixmap
  const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
  if (b.size() < pixels + size_t(bytesPerLine) * height) return false;
  auto channel = [](uint32_t v, uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return mask ? ((v >> shift) & mask) * 255 / mask : 0;
  };
  d->width = int(width), d->height = int(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &b[pixels + size_t(y) * bytesPerLine + size_t(x) * 4];
      const uint32_t v = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                                        : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
      d->rgb.push_back(channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue));
    }
  return true;
}

TEST_F(X11Test, DialogOfATemplateAppearsWithItsSizeAndTitle) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  ToolRun geometry = Serve({"xdotool", "getwindowname", window, "getwindowgeometry", "--shell", window});
  ASSERT_EQ(geometry.status, 0);
  RECT r;
  GetWindowRect(dialog_, &r);
  EXPECT_NE(geometry.out.find(caption_ + "\n"), std::string::npos) << geometry.out;
  EXPECT_NE(geometry.out.find("WIDTH=" + std::to_string(r.right - r.left) + "\n"), std::string::npos) << geometry.out;
  EXPECT_NE(geometry.out.find("HEIGHT=" + std::to_string(r.bottom - r.top) + "\n"), std::string::npos) << geometry.out;
}

TEST_F(X11Test, ScreenshotMatchesTheLayersOwnPicture) {
  // A change made after the window first showed must reach the display too.
  SetDlgItemTextW(dialog_, kEdit, reinterpret_cast<LPCWSTR>(u"QZ 870 on LPT1:"));
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  const std::string path = root_.path() + "/shot.xwd";
  ASSERT_EQ(Serve({"xwd", "-silent", "-id", window, "-out", path}).status, 0);
  Dump shot;
  ASSERT_TRUE(ReadDump(path, &shot));
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(plat::ui::Picture(dialog_, &width, &height, &rgba));
  ASSERT_EQ(shot.width, width);
  ASSERT_EQ(shot.height, height);
  int differ = 0;
  for (size_t i = 0; i < shot.rgb.size(); ++i) {
    const uint32_t want = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    differ += shot.rgb[i] != want;
  }
  EXPECT_EQ(differ, 0) << "of " << shot.rgb.size() << " pixels";
  EXPECT_GT(std::count(shot.rgb.begin(), shot.rgb.end(), 0xC87828u), 0) << "the dialog's own face";
}

bool Heard(const Seen& seen, int control, WORD code) {
  for (WPARAM w : seen.commands)
    if (LOWORD(w) == control && HIWORD(w) == code) return true;
  return false;
}

TEST_F(X11Test, ClickOnAButtonReachesItsHandler) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(Serve(Then({"xdotool"}, PointerTo(window, kApply))).status, 0);
  EXPECT_TRUE(Heard(seen_, kApply, BN_CLICKED));
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kApply));
}

TEST_F(X11Test, PressesThatAreNoClicksReachNoHandler) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  // Let go over another control than the one pressed.
  std::vector<std::string> away = PointerTo(window, kApply);
  away.resize(away.size() - 2);
  std::vector<std::string> toOk = PointerTo(window, IDOK);
  toOk.resize(toOk.size() - 2);
  ASSERT_EQ(Serve(Then(Then(Then({"xdotool"}, away), {"mousedown", "1"}), Then(toOk, {"mouseup", "1"}))).status, 0);
  // A disabled button takes no click at all.
  EnableWindow(GetDlgItem(dialog_, kApply), FALSE);
  ASSERT_EQ(Serve(Then({"xdotool"}, PointerTo(window, kApply))).status, 0);
  EXPECT_FALSE(Heard(seen_, kApply, BN_CLICKED));
  EXPECT_FALSE(Heard(seen_, IDOK, BN_CLICKED));
}

TEST_F(X11Test, TypingReachesAnEditControl) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(Serve(Then(Then({"xdotool"}, PointerTo(window, kEdit)), {"type", "--delay", "1", "QZ 8x0"})).status, 0);
  ASSERT_EQ(Serve({"xdotool", "key", "BackSpace", "type", "70"}).status, 0);
  wchar_t text[64] = {};
  GetDlgItemTextW(dialog_, kEdit, reinterpret_cast<LPWSTR>(text), 64);
  EXPECT_EQ(plat::ToUtf8(reinterpret_cast<const char16_t*>(text)), "QZ 8x70");
  EXPECT_TRUE(Heard(seen_, kEdit, EN_CHANGE));
  // Tab moves on to the next control of the tab order.
  ASSERT_EQ(Serve({"xdotool", "key", "Tab"}).status, 0);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kApply));
}

// A thread that owns windows serves their input from its own loop, beside
// the windows of another thread of the process.
TEST_F(X11Test, EachThreadServesItsOwnWindows) {
  const std::string caption = caption_ + " worker";
  std::atomic<HWND> dialog{nullptr};
  std::atomic<DWORD> workerId{0};
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    HWND h = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialog), nullptr, Proc, 0);
    if (h) {
      std::u16string wide(caption.begin(), caption.end());
      SetWindowTextW(h, reinterpret_cast<LPCWSTR>(wide.c_str()));
      RECT r;
      GetWindowRect(h, &r);
      MoveWindow(h, 600, 500, r.right - r.left, r.bottom - r.top, FALSE);  // clear of the other thread's dialog
      ShowWindow(h, SW_SHOWNORMAL);
    }
    workerId = GetCurrentThreadId();
    dialog = h;
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts to it
    SetEvent(ready);
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
      if (!IsDialogMessageW(h, &m)) DispatchMessageW(&m);
    if (h) DestroyWindow(h);
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  ASSERT_NE(dialog.load(), nullptr);
  const std::string window = FindWindow(caption);
  EXPECT_FALSE(window.empty());
  if (!window.empty()) {
    EXPECT_EQ(Serve(Then({"xdotool"}, PointerTo(window, dialog, kApply))).status, 0);
  }
  PostThreadMessageW(workerId, WM_QUIT, 0, 0);
  worker.join();
  ASSERT_EQ(seen_.commands.size(), seen_.threads.size());
  bool heard = false;
  for (size_t i = 0; i < seen_.commands.size(); ++i)
    if (LOWORD(seen_.commands[i]) == kApply && HIWORD(seen_.commands[i]) == BN_CLICKED) {
      heard = true;
      EXPECT_EQ(seen_.threads[i], workerId.load());
    }
  EXPECT_TRUE(heard);
}

// Message boxes stay with the root's responder unless the root asks for
// real ones; then the box is a window, answered by its keys.
TEST_F(X11Test, MessageBoxIsShownOnlyWhenTheRootAsksForIt) {
  {
    plat::prompts::ScopedMessageBoxHook responder([](std::u16string_view, std::u16string_view, UINT) { return IDRETRY; });
    EXPECT_EQ(MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(u"Responder"), nullptr, MB_RETRYCANCEL), IDRETRY);
  }
  ASSERT_TRUE(plat::machine::Set("MessageBoxes", "shown"));
  struct Cases {
    UINT type;
    const char* keys;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_DEFBUTTON2, "Return", IDNO},  // the default button
      {MB_YESNO, "Tab space", IDNO},               // the focus moved on
      {MB_OKCANCEL, "Escape", IDCANCEL},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each box its own caption: the window of the last one may linger a moment at the server.
    const std::string caption = caption_ + " box " + std::to_string(++n);
    const std::u16string wide(caption.begin(), caption.end());
    std::atomic<bool> toolDone{false};
    ToolRun run;
    const DWORD self = GetCurrentThreadId();
    std::thread tool([&] {
      // The keys go as the keyboard's own, to the focus, in a second run: sent
      // to the box's window itself, a key's release would find it gone.
      std::vector<std::string> keys{"timeout", kToolLimit, "xdotool", "key"};
      for (std::string rest = c.keys; !rest.empty();) {
        const size_t space = rest.find(' ');
        keys.push_back(rest.substr(0, space));
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
      }
      run.status = 0;
      for (auto args : {std::vector<std::string>{"timeout", kToolLimit, "xdotool", "search", "--sync", "--onlyvisible",
                                                 "--name", "^" + caption + "$", "windowfocus", "--sync", "%1"},
                        keys}) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int st = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &st, 0) != pid ||
            !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
          run.status = 1;
          break;
        }
      }
      toolDone = true;
      PostThreadMessageW(self, kToolDone, 0, 0);
    });
    // A tool that fails ends the box, so the test never waits for a person.
    plat::ui::ScopedModalHook giveUp([&](HWND box) { return toolDone && EndDialog(box, -1); });
    const int answer = MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(u"Replace the ink cartridge now?"),
                                   reinterpret_cast<LPCWSTR>(wide.c_str()), c.type);
    tool.join();
    EXPECT_EQ(run.status, 0) << c.keys;
    EXPECT_EQ(answer, c.answer) << c.keys;
  }
}

}  // namespace
