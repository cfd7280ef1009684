// Property sheets: pages made on first activation, the notifications in
// order, OK applying and Cancel resetting every page made, modeless sheets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/propsheet.h>
#include <plat/testing.h>
#include <plat/ui.h>

namespace {

class SheetTest : public ::testing::Test {
 protected:
  plat::testing::TempRoot root_;
};

std::vector<std::string>* gEvents = nullptr;
LRESULT gApplyAnswer = PSNRET_NOERROR;
LPARAM gKeptPage = -1;  // the page that refuses to be left

std::string Name(const PROPSHEETPAGEW* p) { return std::string(1, char('A' + p->lParam)); }

INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(l);
    SetWindowLongPtrW(h, DWLP_USER, psp->lParam);
    gEvents->push_back("init " + Name(psp));
    return TRUE;
  }
  if (m != WM_NOTIFY) return FALSE;
  std::string page(1, char('A' + GetWindowLongPtrW(h, DWLP_USER)));
  LRESULT answer = 0;
  switch (reinterpret_cast<NMHDR*>(l)->code) {
    case PSN_SETACTIVE: gEvents->push_back("active " + page); break;
    case PSN_KILLACTIVE:
      gEvents->push_back("leave " + page);
      answer = GetWindowLongPtrW(h, DWLP_USER) == gKeptPage;
      break;
    case PSN_APPLY:
      gEvents->push_back("apply " + page);
      answer = gApplyAnswer;
      break;
    case PSN_RESET: gEvents->push_back("reset " + page); break;
    default: return FALSE;
  }
  SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
  return TRUE;
}

struct Pages {
  PROPSHEETPAGEW pages[3];
  PROPSHEETHEADERW header{};
  Pages(DWORD flags = 0) {
    for (int i = 0; i < 3; ++i) {
      pages[i] = PROPSHEETPAGEW{};
      pages[i].dwSize = sizeof(PROPSHEETPAGEW);
      pages[i].pszTemplate = MAKEINTRESOURCEW(i == 1 ? 131 : 130);
      pages[i].pfnDlgProc = PageProc;
      pages[i].lParam = i;
    }
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | flags;
    header.pszCaption = u"Sheet";
    header.nPages = 3;
    header.ppsp = pages;
  }
};

struct Events {
  std::vector<std::string> list;
  Events() { gEvents = &list; }
  ~Events() {
    gEvents = nullptr;
    gApplyAnswer = PSNRET_NOERROR;
    gKeptPage = -1;
  }
};

TEST_F(SheetTest, PagesAreMadeOnFirstActivationAndOkAppliesThem) {
  Events e;
  Pages p;
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    switch (step++) {
      case 0: return plat::ui::SwitchPage(sheet, 2);
      case 1: return plat::ui::SwitchPage(sheet, 0);
      default: return plat::ui::Click(GetDlgItem(sheet, IDOK));
    }
  });
  EXPECT_EQ(PropertySheetW(&p.header), 1);
  // Page B was never shown, so it was never made or applied.
  EXPECT_EQ(e.list, (std::vector<std::string>{"init A", "active A", "leave A", "init C", "active C", "leave C",
                                              "active A", "leave A", "apply A", "apply C"}));
}

TEST_F(SheetTest, CancelResetsAndARefusedApplyKeepsTheSheet) {
  Events e;
  Pages p;
  gApplyAnswer = PSNRET_INVALID;
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    switch (step++) {
      case 0: return plat::ui::SwitchPage(sheet, 1);
      case 1: return plat::ui::Click(GetDlgItem(sheet, IDOK));  // refused: the sheet stays
      default: return plat::ui::Click(GetDlgItem(sheet, IDCANCEL));
    }
  });
  EXPECT_EQ(PropertySheetW(&p.header), 0);
  // The refusing page is shown again, which the current one is told of.
  EXPECT_EQ(e.list, (std::vector<std::string>{"init A", "active A", "leave A", "init B", "active B", "leave B",
                                              "apply A", "leave B", "active A", "reset A", "reset B"}));
}

TEST_F(SheetTest, ModelessSheetReportsItsEndThroughTheCurrentPage) {
  Events e;
  Pages p(PSH_MODELESS);
  p.header.nStartPage = 1;
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&p.header));
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_TRUE(IsWindowVisible(sheet));
  RECT r{};
  ASSERT_TRUE(GetWindowRect(sheet, &r));  // in the middle of the 1024 x 768 screen
  EXPECT_NEAR(r.left + r.right, 1024, 1);
  EXPECT_NEAR(r.top + r.bottom, 768, 1);
  EXPECT_NE(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
  EXPECT_TRUE(plat::ui::Click(GetDlgItem(sheet, IDOK)));
  EXPECT_EQ(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
  EXPECT_EQ(e.list, (std::vector<std::string>{"init B", "active B", "leave B", "apply B"}));
  DestroyWindow(sheet);
}

// A tab a page, titled by the page (blanks stand for none) or else by its
// template; a click on one shows its page, a person's way between them.
TEST_F(SheetTest, ATabForEachPageShowsItsPageWhenClicked) {
  Events e;
  Pages p;
  p.pages[0].dwFlags |= PSP_USETITLE;
  p.pages[0].pszTitle = u"   ";
  p.pages[1].dwFlags |= PSP_USETITLE;
  p.pages[1].pszTitle = u"Grey";
  std::vector<std::u16string> titles;
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    std::vector<HWND> tabs;
    // The tabs: plain push buttons (a page's style has its dialog bits).
    for (HWND c = GetWindow(sheet, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(c);
      if ((GetWindowLongW(c, GWL_STYLE) & 0xFFFF) != 0 || id == IDOK || id == IDCANCEL) continue;
      WCHAR text[32] = {};
      GetWindowTextW(c, text, 32);
      tabs.push_back(c);
      titles.push_back(text);
    }
    if (tabs.size() != 3) return plat::ui::Click(GetDlgItem(sheet, IDCANCEL));
    switch (step++) {
      case 0: return plat::ui::Click(tabs[2]);
      case 1: return plat::ui::Click(tabs[0]);
      default: return plat::ui::Click(GetDlgItem(sheet, IDOK));
    }
  });
  EXPECT_EQ(PropertySheetW(&p.header), 1);
  ASSERT_GE(titles.size(), 3u);
  EXPECT_EQ(std::vector<std::u16string>(titles.begin(), titles.begin() + 3),
            (std::vector<std::u16string>{u"Paper", u"Grey", u"Paper"}));
  EXPECT_EQ(e.list, (std::vector<std::string>{"init A", "active A", "leave A", "init C", "active C", "leave C",
                                              "active A", "leave A", "apply A", "apply C"}));
}

// Control with Tab or Page Down goes to the next page, with Shift+Tab or
// Page Up to the previous, round the ends, from the focus inside a page;
// the new page's tab takes the focus. Without Control, in a wizard, or
// when the page refuses to be left, the sheet stays.
TEST_F(SheetTest, ControlKeysStepThroughThePages) {
  constexpr plat::ui::HeldKeys kControl{false, true}, kBoth{true, true}, kNone{};
  struct Case {
    const char* name;
    DWORD flags;
    int start;
    UINT key;
    plat::ui::HeldKeys held;
    LPARAM kept;
    int shown;
  } cases[] = {
      {"ctrl+tab", 0, 0, VK_TAB, kControl, -1, 1},
      {"ctrl+tab round the end", 0, 2, VK_TAB, kControl, -1, 0},
      {"ctrl+shift+tab round the start", 0, 0, VK_TAB, kBoth, -1, 2},
      {"ctrl+shift+tab", 0, 2, VK_TAB, kBoth, -1, 1},
      {"ctrl+pagedown", 0, 1, VK_NEXT, kControl, -1, 2},
      {"ctrl+pagedown round the end", 0, 2, VK_NEXT, kControl, -1, 0},
      {"ctrl+pageup", 0, 1, VK_PRIOR, kControl, -1, 0},
      {"ctrl+pageup round the start", 0, 0, VK_PRIOR, kControl, -1, 2},
      {"ctrl+shift+pagedown is still next", 0, 0, VK_NEXT, kBoth, -1, 1},
      {"page refuses to be left", 0, 1, VK_TAB, kControl, 1, 1},
      {"pagedown alone", 0, 1, VK_NEXT, kNone, -1, 1},
      {"tab alone moves the focus only", 0, 1, VK_TAB, kNone, -1, 1},
      {"a wizard has no tabs", PSH_WIZARD, 0, VK_TAB, kControl, -1, 0},
  };
  for (const Case& c : cases) {
    Events e;
    Pages p(PSH_MODELESS | c.flags);
    p.header.nStartPage = UINT(c.start);
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&p.header));
    ASSERT_TRUE(IsWindow(sheet)) << c.name;
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND inside = GetWindow(page, GW_CHILD);
    SetFocus(inside);
    gKeptPage = c.kept;
    ASSERT_TRUE(plat::ui::PressKey(sheet, c.key, c.held)) << c.name;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(sheet, &m)) DispatchMessageW(&m);
    page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_USER), c.shown) << c.name;
    EXPECT_TRUE(IsWindowVisible(page)) << c.name;
    if (c.shown != c.start) {
      EXPECT_EQ(GetFocus(), GetDlgItem(sheet, 0x3180 + c.shown)) << c.name;
      EXPECT_NE(SendMessageW(GetFocus(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << c.name;
    } else if (c.held.control && !c.flags) {  // elsewhere Tab moves the focus, as without Control
      EXPECT_EQ(GetFocus(), inside) << c.name;
    }
    DestroyWindow(sheet);
  }
}

// A page record larger than the structure reaches WM_INITDIALOG whole.
TEST_F(SheetTest, PageRecordKeepsItsTail) {
  struct Bigger {
    PROPSHEETPAGEW page;
    uint64_t tail;
  } big{};
  big.page.dwSize = sizeof big;
  big.page.pszTemplate = MAKEINTRESOURCEW(130);
  big.page.lParam = 0;
  static uint64_t seen = 0;
  big.page.pfnDlgProc = [](HWND h, UINT m, WPARAM, LPARAM l) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      seen = reinterpret_cast<Bigger*>(l)->tail;
      PostMessageW(GetParent(h), WM_COMMAND, IDCANCEL, 0);
    }
    return FALSE;
  };
  big.tail = 0x1122334455667788ull;
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&big.page);
  ASSERT_NE(page, nullptr);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.nPages = 1;
  h.phpage = &page;
  EXPECT_EQ(PropertySheetW(&h), 0);
  EXPECT_EQ(seen, 0x1122334455667788ull);
  PROPSHEETPAGEW small{};
  small.dwSize = sizeof small - 4;
  EXPECT_EQ(CreatePropertySheetPageW(&small), nullptr);
}

}  // namespace
