// Dialogs from templates, the standard controls, focus and enabling, the
// modal loop, the test driver's input and scripts, and the recorded hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nt/dialog.h>
#include <nt/process.h>
#include <nt/resource.h>
#include <nt/shell.h>
#include <plat/clock.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>

namespace {

class DialogTest : public ::testing::Test {
 protected:
  plat::testing::TempRoot root_;
};

// What a dialog procedure saw, for the test that runs it.
struct Log {
  std::vector<UINT> messages;
  std::vector<WPARAM> commands;  // WM_COMMAND wParam
  std::vector<LPARAM> params;
  HELPINFO help{};
  HWND contextFrom = nullptr;
  int timers = 0, posts = 0;
  INT_PTR endAtInit = -1;
};
Log* gLog = nullptr;

constexpr UINT kPosted = WM_APP + 1;
constexpr UINT kDestroy = WM_APP + 2;  // the dialog destroys its window

INT_PTR CALLBACK Recorder(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (!gLog) return FALSE;
  gLog->messages.push_back(m);
  switch (m) {
    case WM_INITDIALOG:
      gLog->params.push_back(l);
      if (gLog->endAtInit >= 0) EndDialog(h, gLog->endAtInit);
      return TRUE;
    case WM_COMMAND:
      gLog->commands.push_back(w);
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) EndDialog(h, LOWORD(w));
      return TRUE;
    case WM_HELP: gLog->help = *reinterpret_cast<HELPINFO*>(l); return TRUE;
    case WM_CONTEXTMENU: gLog->contextFrom = reinterpret_cast<HWND>(w); return TRUE;
    case WM_TIMER: ++gLog->timers; return TRUE;
    case kPosted: ++gLog->posts; return TRUE;
    case kDestroy: DestroyWindow(h); return TRUE;
  }
  return FALSE;
}

struct ScopedLog {
  Log log;
  ScopedLog() { gLog = &log; }
  ~ScopedLog() { gLog = nullptr; }
};

size_t Count(const std::vector<UINT>& v, UINT m) { return size_t(std::count(v.begin(), v.end(), m)); }

HWND Controls(LPARAM param = 0) {
  return CreateDialogParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, Recorder, param);
}

TEST_F(DialogTest, EndDialogDuringInitialisationShowsNothing) {
  ScopedLog s;
  s.log.endAtInit = 7;
  bool hookRan = false;
  plat::ui::ScopedModalHook hook([&](HWND) { return hookRan = true; });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Recorder, 42), 7);
  EXPECT_EQ(s.log.params, std::vector<LPARAM>{42});
  EXPECT_EQ(Count(s.log.messages, WM_SHOWWINDOW), 0u);
  EXPECT_FALSE(hookRan);
}

// A button clicked while the modal loop waits for a message (a click that
// the display backend serves inside the wait, or a send from another
// thread) ends the dialog then, not at the next message that happens by;
// so does the dialog's window destroyed there.
TEST_F(DialogTest, AnEndServedInsideTheWaitEndsTheModalLoop) {
  struct Case {
    const char* what;
    UINT message;  // sent to the dialog's OK button, or to the dialog
    INT_PTR result;
  } cases[] = {{"click", BM_CLICK, IDOK}, {"destroy", kDestroy, 0}};
  for (const Case& c : cases) {
    ScopedLog s;
    std::atomic<HWND> shown{nullptr};
    std::atomic<bool> returned{false}, nudged{false};
    const DWORD loopThread = GetCurrentThreadId();
    plat::ui::ScopedModalHook hook([&](HWND h) {
      shown = h;
      return false;  // the loop goes on to wait
    });
    std::thread other([&] {
      for (int i = 0; i < 10000 && !shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!shown) return;
      SendMessageW(c.message == BM_CLICK ? GetDlgItem(shown, IDOK) : HWND(shown), c.message, 0, 0);
      for (int i = 0; i < 5000 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // A loop that missed the end is woken, so that the test fails rather than hangs.
      if (!returned) {
        nudged = true;
        PostThreadMessageW(loopThread, WM_NULL, 0, 0);
      }
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Recorder, 0), c.result) << c.what;
    returned = true;
    other.join();
    EXPECT_FALSE(nudged) << c.what;
  }
}

// A static's text is not cut to a title's 255 characters: a message box's
// text is longer, from the window's creation or set later.
TEST_F(DialogTest, AStaticKeepsATextLongerThanATitle) {
  HWND dialog = Controls();
  ASSERT_NE(dialog, nullptr);
  std::u16string made(300, u'm'), set(400, u's');
  made.back() = u'!';
  set.back() = u'?';
  HWND label = CreateWindowExW(0, u"Static", made.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 100, 20, dialog,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  auto text = [&] {
    std::u16string t(size_t(GetWindowTextLengthW(label)) + 1, u'\0');
    t.resize(size_t(GetWindowTextW(label, t.data(), int(t.size()))));
    return t;
  };
  EXPECT_EQ(text(), made);
  ASSERT_TRUE(SetWindowTextW(label, set.c_str()));
  EXPECT_EQ(text(), set);
  DestroyWindow(dialog);
}

TEST_F(DialogTest, TemplateControlsInOrderWithTheirClassesAndPlaces) {
  ScopedLog s;
  HWND d = Controls(5);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindowVisible(d));
  WCHAR text[64];
  GetWindowTextW(d, text, 64);
  EXPECT_EQ(std::u16string(text), u"Controls");
  // Template order is the order of the children.
  std::vector<int> ids;
  for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ids.push_back(GetDlgCtrlID(c));
  EXPECT_EQ(ids, (std::vector<int>{382, 383, 351, 350, 352, 310, 312, 313, 517, 577, 405, 600, 601, 700, 1, 2}));
  EXPECT_EQ(GetDlgItemTextW(d, 383, text, 64), 10u);
  EXPECT_EQ(std::u16string(text), u"Cut sheets");
  // Dialog units: 6 pixels per 4 across, 13 per 8 down.
  RECT r;
  ASSERT_TRUE(GetClientRect(GetDlgItem(d, 1), &r));
  EXPECT_EQ(r.right, 75);
  EXPECT_EQ(r.bottom, 22);
  // Every control is told the dialog's font; the picture got bitmap 101.
  EXPECT_NE(SendDlgItemMessageW(d, 310, WM_GETFONT, 0, 0), 0);
  EXPECT_NE(SendDlgItemMessageW(d, 577, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  // TRUE from WM_INITDIALOG put the focus on the first tab stop.
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 382));
  EXPECT_EQ(GetDlgItem(d, 999), nullptr);
  // An icon button takes its picture and answers the previous one.
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(334));
  EXPECT_EQ(SendDlgItemMessageW(d, 405, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendDlgItemMessageW(d, 405, BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendDlgItemMessageW(d, 405, BM_SETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  DestroyIcon(icon);
  DestroyWindow(d);
}

TEST_F(DialogTest, ClickRaisesBnClickedAndAutoRadiosStayInTheirGroup) {
  ScopedLog s;
  HWND d = Controls();
  ASSERT_NE(d, nullptr);
  CheckDlgButton(d, 382, BST_CHECKED);
  CheckDlgButton(d, 350, BST_CHECKED);
  struct Case {
    int click;
    std::vector<int> checked;  // of 382, 383, 351, 350, 352, 310
  } cases[] = {
      {383, {383, 350}},       // the second group keeps its choice
      {352, {383, 352}},
      {310, {383, 352, 310}},  // a check box toggles
      {310, {383, 352}},
      {382, {382, 352}},
  };
  for (const Case& c : cases) {
    s.log.commands.clear();
    ASSERT_TRUE(plat::ui::Click(GetDlgItem(d, c.click)));
    EXPECT_EQ(s.log.commands, std::vector<WPARAM>{WPARAM(MAKELONG(c.click, BN_CLICKED))});
    std::vector<int> checked;
    for (int id : {382, 383, 351, 350, 352, 310})
      if (IsDlgButtonChecked(d, id) == BST_CHECKED) checked.push_back(id);
    EXPECT_EQ(checked, c.checked) << "after clicking " << c.click;
  }
  // BM_CLICK from code goes the same way.
  s.log.commands.clear();
  SendDlgItemMessageW(d, 351, BM_CLICK, 0, 0);
  EXPECT_EQ(s.log.commands, std::vector<WPARAM>{WPARAM(MAKELONG(351, BN_CLICKED))});
  EXPECT_EQ(IsDlgButtonChecked(d, 352), 0u);
  DestroyWindow(d);
}

TEST_F(DialogTest, ComboBoxIndicesAndSelection) {
  ScopedLog s;
  HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Recorder, 0);
  ASSERT_NE(d, nullptr);
  ShowWindow(d, SW_SHOW);  // its template does not show it, and hidden windows take no input
  HWND combo = GetDlgItem(d, 1000);
  for (const char16_t* t : {u"English", u"Deutsch", u"Fran\u00e7ais"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
  WCHAR text[32];
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 8);
  EXPECT_EQ(std::u16string(text), u"Fran\u00e7ais");
  // Deleting before the selection moves it; deleting it clears it.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 1, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"deutsch")), 0);
  // Only input tells the dialog of a change of selection.
  s.log.commands.clear();
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_TRUE(s.log.commands.empty());
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Italiano"));
  ASSERT_TRUE(plat::ui::Select(combo, 1));
  EXPECT_EQ(s.log.commands, std::vector<WPARAM>{WPARAM(MAKELONG(1000, CBN_SELCHANGE))});
  EXPECT_EQ(GetDlgItemTextW(d, 1000, text, 32), 8u);  // the box shows its selection
  EXPECT_FALSE(plat::ui::Select(combo, 2));
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // A sorted box puts each string in its place, case ignored.
  HWND sorted = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 50, 50,
                                d, reinterpret_cast<HMENU>(uintptr_t(1001)), nullptr, nullptr);
  for (const char16_t* t : {u"b", u"C", u"a"}) SendMessageW(sorted, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(SendMessageW(sorted, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"a")), 0);
  EXPECT_EQ(SendMessageW(sorted, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"c")), 2);
  DestroyWindow(d);
}

// Typing meets the edit's own rules.
TEST_F(DialogTest, EditsTakeWhatTheirStyleAllows) {
  ScopedLog s;
  HWND d = Controls();
  HWND copies = GetDlgItem(d, 312);  // numbers only
  WCHAR text[16];
  struct Case {
    const char16_t* typed;
    bool taken;
    const char16_t* shown;
  } cases[] = {{u"12", true, u"12"}, {u"1a", false, u"12"}, {u"", true, u""}, {u"123456", true, u"1234"}};
  SendMessageW(copies, EM_LIMITTEXT, 4, 0);
  for (const Case& c : cases) {
    s.log.commands.clear();
    EXPECT_EQ(plat::ui::SetText(copies, c.typed), c.taken) << plat::ToUtf8(c.typed);
    GetWindowTextW(copies, text, 16);
    EXPECT_EQ(std::u16string(text), c.shown);
    EXPECT_EQ(s.log.commands.size(), c.taken ? 1u : 0u);  // EN_CHANGE
  }
  SendMessageW(copies, EM_SETREADONLY, TRUE, 0);
  EXPECT_FALSE(plat::ui::SetText(copies, u"3"));
  DestroyWindow(d);
}

// An edit's text may be longer than a window title (a licence is): it is
// kept whole and read back whole; a title stays at its 255 characters.
TEST_F(DialogTest, AnEditKeepsATextLongerThanATitle) {
  HWND d = Controls();
  HWND edit = GetDlgItem(d, 312);
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) & ~ES_NUMBER);
  std::u16string longText;
  for (int i = 0; i < 40; ++i) longText += u"line " + plat::ToUtf16(std::to_string(i)) + u"\r\n";
  ASSERT_GT(longText.size(), 255u);
  ASSERT_TRUE(SetWindowTextW(edit, longText.c_str()));
  EXPECT_EQ(GetWindowTextLengthW(edit), int(longText.size()));
  std::u16string back(longText.size() + 1, u'\0');
  EXPECT_EQ(GetWindowTextW(edit, back.data(), int(back.size())), int(longText.size()));
  back.resize(longText.size());
  EXPECT_EQ(back, longText);
  WCHAR part[11];
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 11, reinterpret_cast<LPARAM>(part)), 10);
  EXPECT_EQ(std::u16string(part), longText.substr(0, 10));
  ASSERT_TRUE(SetWindowTextW(d, longText.c_str()));
  EXPECT_EQ(GetWindowTextLengthW(d), 255);
  DestroyWindow(d);
}

TEST_F(DialogTest, ListBoxKeepsItemsDataAndSelection) {
  ScopedLog s;
  HWND d = Controls();
  HWND list = GetDlgItem(d, 700);
  for (const char16_t* t : {u"LPT1:", u"LPT2:", u"FILE:"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"COM1:")), 1);
  EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 3, 0x77), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 3, 0), 0x77);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(u"lpt")), 0);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"lpt")), 2);  // after the start
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 1, 0), 5);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
  ASSERT_TRUE(plat::ui::Select(list, 3));
  EXPECT_EQ(s.log.commands.back(), WPARAM(MAKELONG(700, LBN_SELCHANGE)));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
  WCHAR text[16];
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_EQ(std::u16string(text), u"FILE:");
  DestroyWindow(d);
}

// The indirect forms take the template's bytes from the caller.
TEST_F(DialogTest, IndirectTemplatesFromTheCallersMemory) {
  ScopedLog s;
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(5));
  ASSERT_NE(r, nullptr);
  const DWORD size = SizeofResource(nullptr, r);
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r))),
                            static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r))) + size);
  auto* t = reinterpret_cast<LPCDLGTEMPLATEW>(copy.data());
  HWND d = CreateDialogIndirectParamW(nullptr, t, nullptr, Recorder, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(GetDlgItem(d, 1000), nullptr);
  DestroyWindow(d);
  plat::ui::ScopedModalHook hook([](HWND h) { return plat::ui::Click(GetDlgItem(h, IDOK)); });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t, nullptr, Recorder, 4), IDOK);
  EXPECT_EQ(s.log.params, (std::vector<LPARAM>{3, 4}));
}

// A centred dialog sits in the middle of the 1024 x 768 screen, or at its
// top left when it does not fit; any other keeps its template's place.
TEST_F(DialogTest, CentredDialogsSitInTheMiddleOfTheScreen) {
  const struct {
    int id;
    bool centred;
  } cases[] = {{230, true}, {231, true}, {200, false}};
  for (const auto& c : cases) {
    HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(c.id), nullptr, Recorder, 0);
    ASSERT_NE(d, nullptr) << c.id;
    RECT r{};
    ASSERT_TRUE(GetWindowRect(d, &r));
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (!c.centred) {
      EXPECT_GT(r.left, 0) << c.id;  // the template's 10, 10 in pixels
      EXPECT_GT(r.top, 0) << c.id;
    } else if (width > 1024 || height > 768) {
      EXPECT_EQ(r.left, 0) << c.id;
      EXPECT_EQ(r.top, 0) << c.id;
    } else {
      EXPECT_EQ(r.left, (1024 - width) / 2) << c.id;
      EXPECT_EQ(r.top, (768 - height) / 2) << c.id;
    }
    DestroyWindow(d);
  }
}

TEST_F(DialogTest, UpDownWithBuddyAndSliderStayInTheirRanges) {
  ScopedLog s;
  HWND d = Controls();
  HWND spin = GetDlgItem(d, 313), slider = GetDlgItem(d, 517);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), GetDlgItem(d, 312));
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELONG(50, 1));
  SendMessageW(spin, UDM_SETPOS, 0, MAKELONG(1, 0));
  EXPECT_EQ(GetDlgItemInt(d, 312, nullptr, FALSE), 1u);
  ASSERT_TRUE(plat::ui::Step(spin, -1));
  EXPECT_EQ(GetDlgItemInt(d, 312, nullptr, FALSE), 1u);  // stops at 1
  SetDlgItemInt(d, 312, 48, FALSE);                      // typed into the buddy
  ASSERT_TRUE(plat::ui::Step(spin, 5));
  EXPECT_EQ(GetDlgItemInt(d, 312, nullptr, FALSE), 50u);  // stops at 50
  EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 50);

  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELONG(0, 4));
  SendMessageW(slider, TBM_SETPOS, TRUE, 9);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 4);
  ASSERT_TRUE(plat::ui::Slide(slider, 2));
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 2);
  DestroyWindow(d);
}

TEST_F(DialogTest, DisabledWindowBlocksInputToItsDescendants) {
  ScopedLog s;
  HWND d = Controls();
  HWND ok = GetDlgItem(d, 1), check = GetDlgItem(d, 310);
  EXPECT_FALSE(EnableWindow(check, FALSE));  // was enabled
  EXPECT_TRUE(EnableWindow(check, FALSE));   // already disabled: nothing sent again
  EXPECT_FALSE(plat::ui::Click(check));
  SendMessageW(check, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 310), 0u);
  s.log.messages.clear();
  EnableWindow(d, FALSE);
  EXPECT_FALSE(plat::ui::Click(ok));          // the button is enabled, its dialog is not
  EXPECT_FALSE(plat::ui::PressHelp(ok));
  EXPECT_TRUE(IsWindowEnabled(ok));
  EXPECT_EQ(Count(s.log.messages, WM_ENABLE), 1u);
  EnableWindow(d, TRUE);
  EXPECT_TRUE(plat::ui::Click(ok));
  DestroyWindow(d);
}

TEST_F(DialogTest, FocusMovesWithNextDlgCtl) {
  ScopedLog s;
  HWND d = Controls();
  SendMessageW(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, 352)), TRUE);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 352));
  SendMessageW(d, WM_NEXTDLGCTL, 0, FALSE);  // the next tab stop after it
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 310));
  SendMessageW(d, WM_NEXTDLGCTL, 1, FALSE);  // and back, past the radio without a tab stop
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 351));
  EnableWindow(GetDlgItem(d, 351), FALSE);  // a disabled control gives the focus up
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(d);
}

// Tab moves along the tab stops in template order, as the dialog's loop
// hands the key to the dialog; activation follows the focus's window.
TEST_F(DialogTest, TabKeyWalksTheTabStopsAndActivationFollows) {
  ScopedLog s;
  HWND d = Controls();
  EXPECT_EQ(GetActiveWindow(), d);
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(plat::ui::PressKey(d, 0x09));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(d, &m)) DispatchMessageW(&m);
    visited.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(visited, (std::vector<int>{351, 310, 312, 517}));
  EXPECT_NE(std::find(s.log.messages.begin(), s.log.messages.end(), UINT(WM_ACTIVATE)), s.log.messages.end());
  DestroyWindow(d);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(DialogTest, HelpAndContextMenuKeysReachTheDialog) {
  ScopedLog s;
  HWND d = Controls();
  HWND ok = GetDlgItem(d, 1);
  SetFocus(ok);
  ASSERT_TRUE(plat::ui::PressHelp(d));
  EXPECT_EQ(s.log.help.iCtrlId, 1);
  EXPECT_EQ(s.log.help.hItemHandle, ok);
  EXPECT_EQ(s.log.help.iContextType, HELPINFO_WINDOW);
  ASSERT_TRUE(plat::ui::PressContextMenu(d));
  EXPECT_EQ(s.log.contextFrom, ok);
  DestroyWindow(d);
}

// While the dialog is up, its loop keeps serving timers, posts and sends
// from another thread; the owner is disabled until it ends.
TEST_F(DialogTest, ModalLoopKeepsDispatchingTimersPostsAndSends) {
  ScopedLog s;
  plat::clock::SetVirtual(true, 1000);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Owner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"Owner", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  std::thread sender;
  std::atomic<LRESULT> sent{-1};
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND dialog) {
    switch (step++) {
      case 0:
        EXPECT_FALSE(IsWindowEnabled(owner));
        SetTimer(dialog, 9, 100, nullptr);
        PostMessageW(dialog, kPosted, 0, 0);
        sender = std::thread([&, dialog] {
          sent = SendMessageW(dialog, WM_GETTEXTLENGTH, 0, 0);
          PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the loop to look again
        });
        plat::clock::Advance(150);
        return true;
      default:
        if (sent < 0 || s.log.timers == 0 || s.log.posts == 0) return false;
        return plat::ui::Click(GetDlgItem(dialog, IDOK));
    }
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), owner, Recorder, 0), IDOK);
  if (sender.joinable()) sender.join();
  EXPECT_EQ(sent, 24);  // the caption's length, answered inside the loop
  EXPECT_GE(s.log.timers, 1);
  EXPECT_EQ(s.log.posts, 1);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
  plat::clock::SetVirtual(false);
}

// Keys reach the dialog through its loop: Escape cancels, Enter presses
// the default button.
TEST_F(DialogTest, EscapeAndEnterKeysOfAModalDialog) {
  struct Case {
    UINT key;
    INT_PTR result;
  } cases[] = {{0x1B, IDCANCEL}, {0x0D, IDOK}};
  for (const Case& c : cases) {
    ScopedLog s;
    bool pressed = false;
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      if (pressed) return false;
      return pressed = plat::ui::PressKey(dialog, c.key);
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Recorder, 0), c.result) << c.key;
  }
}

TEST_F(DialogTest, ScriptAnswersTheNextModalDialogOnce) {
  ScopedLog s;
  ASSERT_TRUE(plat::ui::AddDialogAnswer("#102", "select 1000 1; click 2"));
  ASSERT_TRUE(plat::ui::AddDialogAnswer("Setup Program", "end 77"));
  struct Fill {
    static INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_INITDIALOG) {
        SendDlgItemMessageW(h, 1000, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"English"));
        SendDlgItemMessageW(h, 1000, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Deutsch"));
      }
      return Recorder(h, m, w, l);
    }
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Fill::Proc, 0), IDCANCEL);
  EXPECT_EQ(s.log.commands, (std::vector<WPARAM>{WPARAM(MAKELONG(1000, CBN_SELCHANGE)),
                                                 WPARAM(MAKELONG(IDCANCEL, BN_CLICKED))}));
  // The first line was used up; the caption matches the second.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Fill::Proc, 0), 77);
}

TEST_F(DialogTest, SystemMenuItemsAndDroppedFiles) {
  ScopedLog s;
  HWND d = Controls();
  HMENU menu = GetSystemMenu(d, FALSE);
  ASSERT_NE(menu, nullptr);
  int before = GetMenuItemCount(menu);
  EXPECT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(GetMenuItemCount(menu), before + 1);
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_GRAYED), DWORD(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_ENABLED), DWORD(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_GRAYED), DWORD(-1));
  EnableMenuItem(menu, SC_CLOSE, MF_GRAYED);
  EXPECT_FALSE(plat::ui::ChooseSystemMenu(d, SC_CLOSE));

  EXPECT_FALSE(plat::ui::DropFiles(d, {u"C:\\a.txt"}));  // not accepting yet
  DragAcceptFiles(d, TRUE);
  struct Drop {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_DROPFILES) {
        HDROP drop = reinterpret_cast<HDROP>(w);
        WCHAR name[64];
        UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        DragQueryFileW(drop, 1, name, 64);
        SetWindowTextW(h, (std::u16string(name) + u"/" + char16_t(u'0' + n)).c_str());
        DragFinish(drop);
        return 0;
      }
      return DefDlgProcW(h, m, w, l);
    }
  };
  SetWindowLongPtrW(d, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Drop::Proc));
  ASSERT_TRUE(plat::ui::DropFiles(d, {u"C:\\a.txt", u"C:\\b.prn"}));
  WCHAR title[64];
  GetWindowTextW(d, title, 64);
  EXPECT_EQ(std::u16string(title), u"C:\\b.prn/2");
  DestroyWindow(d);
}

TEST_F(DialogTest, ShellHelpAndSessionCallsAreRecordedAndScripted) {
  EXPECT_TRUE(WinHelpW(nullptr, u"cfgtool.HLP", HELP_INDEX, 0));
  EXPECT_TRUE(WinHelpW(nullptr, u"a\tb.hlp", HELP_CONTEXT, 50));
  EXPECT_GT(HandleToUlong(ShellExecuteW(nullptr, u"print", u"C:\\x.txt", nullptr, nullptr, SW_SHOWNORMAL)), 32u);
  {
    std::FILE* f = std::fopen(plat::ui::HookScriptPath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("ExitWindowsEx\t0\n", f);
    std::fclose(f);
  }
  EXPECT_FALSE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));  // the scripted answer was used up
  auto calls = plat::ui::RecordedHooks();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].name, "WinHelpW");
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{u"cfgtool.HLP", u"3", u"0"}));
  EXPECT_EQ(calls[1].args, (std::vector<std::u16string>{u"a\tb.hlp", u"1", u"50"}));
  EXPECT_EQ(calls[2].name, "ShellExecuteW");
  EXPECT_EQ(calls[2].args[0], u"print");
  EXPECT_EQ(calls[3].name, "ExitWindowsEx");
  EXPECT_EQ(calls[3].args, std::vector<std::u16string>{u"0"});
}

}  // namespace

namespace {

// A child moved to another window of its thread: found there in creation
// order, gone from its old parent, placed in the new parent's client area.
TEST(Reparent, AChildMovesUnderAnotherWindowOfItsThread) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Reparented";
  RegisterClassW(&wc);
  const auto make = [](HWND parent, DWORD style, int x) {
    return CreateWindowExW(0, u"Reparented", u"", style, x, 5, 40, 20, parent, nullptr, nullptr, nullptr);
  };
  HWND sheet = make(nullptr, WS_POPUP, 100);
  HWND page = make(sheet, WS_CHILD | WS_VISIBLE, 10);
  HWND status = make(sheet, WS_CHILD, 30);  // made after the page
  HWND pageControl = make(page, WS_CHILD, 0);
  EXPECT_EQ(SetParent(status, page), sheet);
  EXPECT_EQ(GetParent(status), page);
  EXPECT_TRUE(IsChild(page, status));
  // Older than the page's own control, so it comes first.
  EXPECT_EQ(GetWindow(page, GW_CHILD), status);
  EXPECT_EQ(GetWindow(status, GW_HWNDNEXT), pageControl);
  EXPECT_EQ(GetWindow(page, GW_HWNDNEXT), nullptr);  // no longer the sheet's
  RECT r, pr;
  GetWindowRect(status, &r);
  GetWindowRect(page, &pr);
  EXPECT_EQ(r.left - pr.left, 30);

  struct Case {
    HWND window, parent;
    DWORD error;
  };
  const Case refused[] = {
      {sheet, page, ERROR_ACCESS_DENIED},           // a top-level window
      {page, pageControl, ERROR_INVALID_PARAMETER},  // under its own child
      {page, page, ERROR_INVALID_PARAMETER},
      {status, reinterpret_cast<HWND>(uintptr_t{0x7FFF0001}), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : refused) {
    SetLastError(0);
    EXPECT_EQ(SetParent(c.window, c.parent), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(GetParent(page), sheet);
  // A parent of another thread keeps its windows to itself.
  HWND other = nullptr;
  std::thread([&] { other = make(nullptr, WS_POPUP, 0); }).join();
  SetLastError(0);
  EXPECT_EQ(SetParent(status, other), nullptr);
  DestroyWindow(sheet);
}

}  // namespace
