// The layer's windows on a real X display: a dialog of a template appears,
// the display shows the layer's own picture, and the pointer and keys of
// the display reach the dialog's controls. Every wait is for an outside
// tool that itself waits, bounded, for the window; meanwhile the test
// thread serves its message loop as any program with windows does.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <nt/dialog.h>
#include <nt/gdi.h>
#include <nt/msgbox.h>
#include <nt/process.h>
#include <nt/propsheet.h>
#include <nt/resource.h>
#include <nt/sync.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>
#include <plat/x11_testing.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

constexpr int kDialog = 300, kEdit = 310, kApply = 320;
constexpr int kSheetPages = 500, kFirstTab = 0x3180;
constexpr int kChoices = 400, kList = 410, kCombo = 420, kSlider = 430, kNumber = 440, kArrows = 441, kText = 450;
constexpr int kReading = 600, kLicence = 610, kPapers = 620, kSizes = 630;
using plat::testing::x11::kToolDone;
using plat::testing::x11::kToolLimit;
using plat::testing::x11::ToolRun;

struct Seen {
  std::vector<WPARAM> commands;
  std::vector<DWORD> threads;  // the thread that heard each command
  std::vector<HWND> scrolled;  // the controls of each WM_HSCROLL and WM_VSCROLL
};
Seen* gSeen = nullptr;
// A face of unequal channels: a display that mixed them up would not match.
HBRUSH gFace = nullptr;

INT_PTR CALLBACK Proc(HWND, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_CTLCOLORDLG && gFace) return reinterpret_cast<INT_PTR>(gFace);
  if (m == WM_COMMAND && gSeen) {
    gSeen->commands.push_back(w);
    gSeen->threads.push_back(GetCurrentThreadId());
    return TRUE;
  }
  if ((m == WM_HSCROLL || m == WM_VSCROLL) && gSeen) {
    gSeen->scrolled.push_back(reinterpret_cast<HWND>(l));
    return TRUE;
  }
  return FALSE;
}

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plat::testing::x11::UseTestDisplay())
      GTEST_SKIP() << "no X display for these tests (BREVANT_TEST_DISPLAY is unset; scripts/test.sh starts Xvfb)";
    gSeen = &seen_;
    if (!gFace) gFace = CreateSolidBrush(RGB(200, 120, 40));
    dialog_ = Make();
    ASSERT_NE(dialog_, nullptr);
    Prepare();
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
  virtual int TemplateId() const { return kDialog; }
  virtual HWND Make() { return CreateDialogParamW(nullptr, MAKEINTRESOURCEW(TemplateId()), nullptr, Proc, 0); }
  virtual void Prepare() {}

  // Runs an outside tool while this thread serves its messages.
  ToolRun Serve(std::vector<std::string> args) { return plat::testing::x11::Serve(std::move(args), dialog_); }

  // The X window of the dialog, once it is mapped.
  std::string FindWindow() { return FindWindow(caption_); }
  std::string FindWindow(const std::string& caption) { return plat::testing::x11::FindWindow(caption, dialog_); }

  // The centre of a control, in the dialog window's pixels.
  std::vector<std::string> PointerTo(const std::string& window, int control) {
    return PointerTo(window, dialog_, control);
  }
  std::vector<std::string> PointerTo(const std::string& window, HWND dialog, int control) {
    RECT c;
    GetWindowRect(GetDlgItem(dialog, control), &c);
    return Then(MoveTo(window, dialog, control, (c.right - c.left) / 2, (c.bottom - c.top) / 2), {"click", "1"});
  }
  // The pointer over a point of a control (its own pixels), in the dialog window.
  std::vector<std::string> MoveTo(const std::string& window, HWND dialog, int control, int x, int y) {
    RECT d, c;
    GetWindowRect(dialog, &d);
    GetWindowRect(GetDlgItem(dialog, control), &c);
    return {"mousemove", "--window", window, std::to_string(c.left - d.left + x), std::to_string(c.top - d.top + y)};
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

using plat::testing::x11::Dump;
using plat::testing::x11::ReadDump;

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

// Keys of the display: Shift+Tab walks the tab order backwards, from the
// first control round to the last.
TEST_F(X11Test, ShiftTabMovesTheFocusBackwards) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  struct Case {
    int from;
    const char* key;
    int to;
  } cases[] = {
      {kApply, "shift+Tab", kEdit},
      {kEdit, "shift+Tab", IDOK},  // round from the first
      {kEdit, "Tab", kApply},
      {IDOK, "shift+Tab", kApply},
  };
  for (const auto& c : cases) {
    SetFocus(GetDlgItem(dialog_, c.from));
    ASSERT_EQ(Serve({"xdotool", "key", "--window", window, c.key}).status, 0);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.to) << c.from << " " << c.key;
  }
}

// Keysyms the display's keyboard does not carry are bound to spare
// keycodes for the test, so every key below is the keyboard's own (a tool
// that rebinds a keycode per character would race the lookup).
class SpareKeys {
 public:
  explicit SpareKeys(const std::vector<KeySym>& syms) : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(dpy_, &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy_, KeyCode(min), max - min + 1, &per);
    size_t next = 0;
    for (int code = max; code >= min && next < syms.size(); --code) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(code - min) * per + i] == NoSymbol;
      if (!empty) continue;
      KeySym sym = syms[next++];
      XChangeKeyboardMapping(dpy_, code, 1, &sym, 1);
      bound_.push_back(code);
    }
    XFree(map);
    XSync(dpy_, False);
  }
  ~SpareKeys() {
    if (!dpy_) return;
    for (int code : bound_) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(dpy_, code, 1, &none, 1);
    }
    XCloseDisplay(dpy_);
  }
  bool complete(size_t n) const { return bound_.size() == n; }

 private:
  Display* dpy_;
  std::vector<int> bound_;
};

std::u16string TextOf(HWND dialog, int control) {
  wchar_t text[128] = {};
  GetDlgItemTextW(dialog, control, reinterpret_cast<LPWSTR>(text), 128);
  return reinterpret_cast<const char16_t*>(text);
}

TEST_F(X11Test, TextBeyondLatin1ReachesAnEditAndIsDrawn) {
  // Legacy keysyms of Cyrillic and Greek, and the Unicode keysyms of the
  // euro sign, a CJK character and one beyond the basic plane.
  const std::vector<KeySym> syms{XK_Cyrillic_ZHE, XK_Cyrillic_u, XK_Greek_OMEGA, 0x10020AC, 0x1004E2D, 0x101F5A8};
  SpareKeys keys(syms);
  ASSERT_TRUE(keys.complete(syms.size())) << "no spare keycodes on the display";
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(Serve(Then(Then({"xdotool"}, PointerTo(window, kEdit)),
                       {"key", "Cyrillic_ZHE", "Cyrillic_u", "Greek_OMEGA", "U20AC", "U4E2D", "U1F5A8", "BackSpace",
                        "a"}))
                .status,
            0);
  EXPECT_EQ(plat::ToUtf8(TextOf(dialog_, kEdit)), "Жу\u03A9€中a");
  // What the edit draws is the characters' own glyphs: two texts that
  // differ in one letter of the script draw differently.
  auto picture = [&](const char16_t* text) {
    SetDlgItemTextW(dialog_, kEdit, reinterpret_cast<LPCWSTR>(text));
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(plat::ui::Picture(GetDlgItem(dialog_, kEdit), &w, &h, &rgba));
    return rgba;
  };
  const std::vector<uint8_t> blank = picture(u""), zhe = picture(u"Ж"), ef = picture(u"Ф"), omega = picture(u"Ω"),
                             psi = picture(u"Ψ");
  EXPECT_NE(zhe, blank);
  EXPECT_NE(zhe, ef);
  EXPECT_NE(omega, psi);
  // And the display shows that picture.
  SetDlgItemTextW(dialog_, kEdit, reinterpret_cast<LPCWSTR>(u"Жу\u03A9€中"));
  EXPECT_EQ(plat::testing::x11::PixelsDifferingFromPicture(window, dialog_, root_.path() + "/typed.xwd"), 0);
}

// The close request a window manager sends when its user closes a window
// reaches the dialog as the system menu's Close.
TEST_F(X11Test, CloseRequestOfTheDisplayClosesTheDialog) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ::Window(std::strtoul(window.c_str(), nullptr, 10));
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e), 0);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  // The dialog procedure hears IDCANCEL, as from the system menu's Close;
  // a timer bounds the wait for a backend that drops the request.
  const UINT_PTR bound = SetTimer(nullptr, 0, 20000, nullptr);
  MSG m;
  while (!Heard(seen_, IDCANCEL, BN_CLICKED) && GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != WM_TIMER)
    if (!IsDialogMessageW(dialog_, &m)) DispatchMessageW(&m);
  KillTimer(nullptr, bound);
  EXPECT_TRUE(Heard(seen_, IDCANCEL, BN_CLICKED));
}

// A modeless property sheet of three pages, the test's dialog.
class X11SheetTest : public X11Test {
 protected:
  HWND Make() override {
    PROPSHEETPAGEW pages[3];
    for (int i = 0; i < 3; ++i) {
      pages[i] = PROPSHEETPAGEW{};
      pages[i].dwSize = sizeof(PROPSHEETPAGEW);
      pages[i].pszTemplate = MAKEINTRESOURCEW(kSheetPages + i);
      pages[i].pfnDlgProc = Proc;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_MODELESS;
    header.nPages = 3;
    header.ppsp = pages;
    const INT_PTR sheet = PropertySheetW(&header);
    return sheet == -1 ? nullptr : reinterpret_cast<HWND>(sheet);
  }
  // The current page's caption, which is its tab's title.
  std::string Shown() {
    HWND page = reinterpret_cast<HWND>(SendMessageW(dialog_, PSM_GETCURRENTPAGEHWND, 0, 0));
    wchar_t text[32] = {};
    GetWindowTextW(page, reinterpret_cast<LPWSTR>(text), 32);
    return plat::ToUtf8(reinterpret_cast<const char16_t*>(text));
  }
};

// The display's keyboard and pointer go from page to page: Control with
// Tab or the page keys from inside a page, and a click on a tab.
TEST_F(X11SheetTest, ControlTabAndAClickOnATabSwitchPages) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  HWND page = reinterpret_cast<HWND>(SendMessageW(dialog_, PSM_GETCURRENTPAGEHWND, 0, 0));
  SetFocus(GetWindow(page, GW_CHILD));
  struct Step {
    std::vector<std::string> input;
    const char* shown;
  } steps[] = {
      {{"key", "--window", window, "ctrl+Tab"}, "Colour"},
      {{"key", "--window", window, "ctrl+Next"}, "Layout"},
      {{"key", "--window", window, "ctrl+Tab"}, "Paper"},  // round the end
      {{"key", "--window", window, "ctrl+shift+Tab"}, "Layout"},
      {{"key", "--window", window, "ctrl+Prior"}, "Colour"},
      {PointerTo(window, kFirstTab + 2), "Layout"},
      {{"key", "--window", window, "Next"}, "Layout"},  // without Control a page key is no page's
  };
  for (const Step& s : steps) {
    ASSERT_EQ(Serve(Then({"xdotool"}, s.input)).status, 0) << s.shown;
    EXPECT_EQ(Shown(), s.shown) << s.input.back();
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kFirstTab + 2));
}

// The dialog of choices, filled as a program fills it at its start.
class X11ChoicesTest : public X11Test {
 protected:
  int TemplateId() const override { return kChoices; }
  void Prepare() override {
    for (const char16_t* t : {u"Letter", u"Legal", u"A4", u"A5", u"Banner"}) {
      SendDlgItemMessageW(dialog_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      SendDlgItemMessageW(dialog_, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    SendDlgItemMessageW(dialog_, kCombo, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageW(dialog_, kSlider, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
    SendDlgItemMessageW(dialog_, kSlider, TBM_SETPOS, TRUE, 3);
    SendDlgItemMessageW(dialog_, kArrows, UDM_SETRANGE, 0, MAKELONG(9, 1));
    SendDlgItemMessageW(dialog_, kArrows, UDM_SETPOS, 0, MAKELONG(5, 0));
  }
  // The height of a line of a control's font, as a list draws its items.
  int Line(int control) {
    HWND h = GetDlgItem(dialog_, control);
    HDC dc = GetDC(h);
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    ReleaseDC(h, dc);
    return m.tmHeight;
  }
  LRESULT Ask(int control, UINT message) { return SendDlgItemMessageW(dialog_, control, message, 0, 0); }
  int Heard(int control, WORD code) const {
    int n = 0;
    for (WPARAM w : seen_.commands) n += LOWORD(w) == control && HIWORD(w) == code;
    return n;
  }
  int Scrolled(int control) const {
    return int(std::count(seen_.scrolled.begin(), seen_.scrolled.end(), GetDlgItem(dialog_, control)));
  }
  // The drop-down's window, found by this process's window without a title.
  std::vector<std::string> FindDropDown() {
    return {"search", "--sync", "--onlyvisible", "--all", "--pid", std::to_string(::getpid()), "--name", "^$"};
  }
};

TEST_F(X11ChoicesTest, ClickInAListBoxChoosesTheLineUnderThePointer) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  const int line = Line(kList);
  struct Case {
    int y;  // in the list's pixels
    int selected;
    int notices;  // LBN_SELCHANGE heard so far
  } cases[] = {
      {2 + line * 2 + line / 2, 2, 1},
      {2 + line / 2, 0, 2},
      {2 + line / 2 + 1, 0, 2},     // the same line again: no change to tell
      {2 + line * 5 + line / 2, 0, 2},  // below the last item
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Serve(Then(Then({"xdotool"}, MoveTo(window, dialog_, kList, 20, c.y)), {"click", "1"})).status, 0);
    EXPECT_EQ(Ask(kList, LB_GETCURSEL), c.selected) << c.y;
    EXPECT_EQ(Heard(kList, LBN_SELCHANGE), c.notices) << c.y;
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kList));
  // Arrow keys move the selection of the list with the focus.
  ASSERT_EQ(Serve({"xdotool", "key", "--window", window, "Down", "Down", "Up", "Down"}).status, 0);
  EXPECT_EQ(Ask(kList, LB_GETCURSEL), 2);
}

TEST_F(X11ChoicesTest, ComboBoxDropsDownAndTakesTheChosenItem) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  RECT c;
  GetWindowRect(GetDlgItem(dialog_, kCombo), &c);
  const int line = Line(kCombo), middle = (c.right - c.left) / 2;
  struct Case {
    const char* what;
    std::vector<std::string> then;  // after the drop-down showed
    int selected;
  } cases[] = {
      {"a click on an item", {"mousemove", "--window", "%1", "20", std::to_string(2 + line * 3 + line / 2), "click", "1"}, 3},
      {"a press outside", {"mousemove", "--window", window, "4", "4", "click", "1"}, 3},
      {"a second click on the combo", Then(MoveTo(window, dialog_, kCombo, middle, 4), {"click", "1"}), 3},
      {"keys", {"key", "--window", window, "Up", "Up", "Return"}, 1},
      {"Escape", {"key", "--window", window, "Down", "Escape"}, 1},
  };
  for (const auto& k : cases) {
    std::vector<std::string> run =
        Then(Then(Then({"xdotool"}, MoveTo(window, dialog_, kCombo, middle, (c.bottom - c.top) / 2)), {"click", "1"}),
             FindDropDown());
    ASSERT_EQ(Serve(Then(run, k.then)).status, 0) << k.what;
    EXPECT_EQ(Ask(kCombo, CB_GETCURSEL), k.selected) << k.what;
    // The drop-down is gone: no window of this process without a title is left.
    ToolRun left = Serve({"xdotool", "search", "--onlyvisible", "--all", "--pid", std::to_string(::getpid()), "--name", "^$"});
    EXPECT_NE(left.status, 0) << k.what << ": " << left.out;
  }
  wchar_t text[32] = {};
  GetWindowTextW(GetDlgItem(dialog_, kCombo), reinterpret_cast<LPWSTR>(text), 32);
  EXPECT_EQ(plat::ToUtf8(reinterpret_cast<const char16_t*>(text)), "Legal");
  EXPECT_EQ(Heard(kCombo, CBN_SELCHANGE), 2);  // to A5, then back to Legal
  EXPECT_EQ(Heard(IDOK, BN_CLICKED), 0);
}

TEST_F(X11ChoicesTest, SliderThumbFollowsThePointer) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  RECT r;
  GetWindowRect(GetDlgItem(dialog_, kSlider), &r);
  const int width = r.right - r.left, middle = (r.bottom - r.top) / 2;
  struct Case {
    const char* what;
    std::vector<std::string> pointer;
    int position;
  } cases[] = {
      {"a click at the right end", Then(MoveTo(window, dialog_, kSlider, width - 1, middle), {"click", "1"}), 10},
      {"a click at the left end", Then(MoveTo(window, dialog_, kSlider, 0, middle), {"click", "1"}), 0},
      {"a click in the middle", Then(MoveTo(window, dialog_, kSlider, width / 2, middle), {"click", "1"}), 5},
      {"a drag to the right end",
       Then(Then(Then(MoveTo(window, dialog_, kSlider, 0, middle), {"mousedown", "1"}),
                 MoveTo(window, dialog_, kSlider, width + 40, middle)),
            {"mouseup", "1"}),
       10},
      {"the arrow keys", {"key", "--window", window, "Left", "Left", "Right", "Left"}, 8},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Serve(Then({"xdotool"}, c.pointer)).status, 0) << c.what;
    EXPECT_EQ(Ask(kSlider, TBM_GETPOS), c.position) << c.what;
  }
  EXPECT_GE(Scrolled(kSlider), int(std::size(cases)));
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kSlider));
}

TEST_F(X11ChoicesTest, UpDownArrowsStepTheNumber) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  RECT r;
  GetWindowRect(GetDlgItem(dialog_, kArrows), &r);
  const int x = (r.right - r.left) / 2, up = 2, down = r.bottom - r.top - 3;
  std::vector<std::string> run{"xdotool"};
  for (int y : {up, up, down, up, up, up, up, up})  // the last ones go past the top of 1 to 9
    run = Then(Then(run, MoveTo(window, dialog_, kArrows, x, y)), {"click", "1"});
  ASSERT_EQ(Serve(run).status, 0);
  EXPECT_EQ(plat::ToUtf8(TextOf(dialog_, kNumber)), "9");
  EXPECT_EQ(Ask(kArrows, UDM_GETPOS), 9);
  EXPECT_EQ(Scrolled(kArrows), 8);
  ASSERT_EQ(Serve(Then(Then({"xdotool"}, MoveTo(window, dialog_, kArrows, x, down)), {"click", "1"})).status, 0);
  EXPECT_EQ(plat::ToUtf8(TextOf(dialog_, kNumber)), "8");
  // The number has the focus, and its arrow keys step it too, from what was typed.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kNumber));
  ASSERT_EQ(Serve({"xdotool", "key", "--window", window, "BackSpace", "3", "Up", "Up", "Down", "Up"}).status, 0);
  EXPECT_EQ(plat::ToUtf8(TextOf(dialog_, kNumber)), "5");
  EXPECT_EQ(Ask(kArrows, UDM_GETPOS), 5);
}

// The dialog to read in: a licence, a list and a drop-down of many papers.
class X11ReadingTest : public X11ChoicesTest {
 protected:
  static constexpr int kBar = 16;  // the scroll bar's width, and its arrows' height
  int TemplateId() const override { return kReading; }
  void Prepare() override {
    std::u16string text;
    for (int i = 0; i < 60; ++i) text += plat::ToUtf16("Clause " + std::to_string(i) + "\r\n");
    SetDlgItemTextW(dialog_, kLicence, reinterpret_cast<LPCWSTR>(text.c_str()));
    for (int i = 0; i < 40; ++i) {
      const std::u16string paper = plat::ToUtf16("Paper " + std::to_string(i));
      SendDlgItemMessageW(dialog_, kPapers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper.c_str()));
      SendDlgItemMessageW(dialog_, kSizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper.c_str()));
    }
    SendDlgItemMessageW(dialog_, kSizes, CB_SETCURSEL, 0, 0);
  }
  SIZE Size(int control) {
    RECT r;
    GetClientRect(GetDlgItem(dialog_, control), &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
};

// The wheel turns the text under the pointer, the scroll bar's arrow and
// thumb move it, and the keys of a reader do once it has the focus.
TEST_F(X11ReadingTest, WheelScrollBarAndKeysScrollALicence) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  const SIZE size = Size(kLicence);
  const int page = (size.cy - 4) / Line(kLicence), last = 60 + 1 - page;  // the text ends with an empty line
  const int bar = size.cx - 1 - kBar / 2;
  struct Case {
    const char* what;
    std::vector<std::string> run;
    int first;
  } cases[] = {
      {"two notches towards the reader",
       Then(MoveTo(window, dialog_, kLicence, size.cx / 2, size.cy / 2), {"click", "5", "click", "5"}), 6},
      {"a notch away", {"click", "4"}, 3},
      {"the lower arrow", Then(MoveTo(window, dialog_, kLicence, bar, size.cy - 2 - kBar / 2), {"click", "1"}), 4},
      {"Page Down", {"key", "--window", window, "Page_Down"}, 4 + page},
      {"Control+End", {"key", "--window", window, "ctrl+End"}, last},
      {"Control+Home", {"key", "--window", window, "ctrl+Home"}, 0},
      {"the thumb dragged to the end",
       Then(Then(Then(MoveTo(window, dialog_, kLicence, bar, 1 + kBar + 2), {"mousedown", "1"}),
                 MoveTo(window, dialog_, kLicence, bar, size.cy + 40)),
            {"mouseup", "1"}),
       last},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Serve(Then({"xdotool"}, c.run)).status, 0) << c.what;
    EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), c.first) << c.what;
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kLicence));
  EXPECT_EQ(plat::testing::x11::PixelsDifferingFromPicture(window, dialog_, root_.path() + "/reading.xwd"), 0);
}

// A list and a drop-down longer than they show: the wheel brings later
// items into view and a click picks one of them.
TEST_F(X11ReadingTest, WheelBringsLaterItemsOfListsIntoReach) {
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  const int line = Line(kPapers);
  ASSERT_EQ(Serve(Then(Then({"xdotool"}, MoveTo(window, dialog_, kPapers, 10, 2 + line / 2)),
                       {"click", "5", "click", "5", "click", "1"}))
                .status,
            0);
  EXPECT_EQ(Ask(kPapers, LB_GETTOPINDEX), 6);
  EXPECT_EQ(Ask(kPapers, LB_GETCURSEL), 6);
  // The drop-down shows the first thirty of the forty; three notches down, its first line shown is the tenth.
  RECT c;
  GetWindowRect(GetDlgItem(dialog_, kSizes), &c);
  const std::vector<std::string> open =
      Then(Then(Then({"xdotool"}, MoveTo(window, dialog_, kSizes, (c.right - c.left) / 2, (c.bottom - c.top) / 2)),
                {"click", "1"}),
           FindDropDown());
  ASSERT_EQ(Serve(Then(open, {"mousemove", "--window", "%1", "10", std::to_string(2 + line / 2), "click", "5", "click",
                              "5", "click", "5", "click", "1"}))
                .status,
            0);
  EXPECT_EQ(Ask(kSizes, CB_GETCURSEL), 9);
}

}  // namespace
