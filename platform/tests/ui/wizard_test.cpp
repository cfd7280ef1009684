// Wizard sheets: Back, Next and Finish as the pages answer them, the
// buttons the pages choose; and the tree control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/propsheet.h>
#include <nt/treeview.h>
#include <plat/testing.h>
#include <plat/ui.h>

namespace {

class WizardTest : public ::testing::Test {
 protected:
  plat::testing::TempRoot root_;
};

// What a test and the page procedure share. The procedure appends to events; the test sets the
// answers that the next notifications will get.
struct Script {
  std::vector<std::string> events;
  // Serves one PSN_WIZNEXT and then falls back to 0, which lets the wizard move on to the
  // following page.
  LRESULT nextAnswer = 0;
  int finishRefusals = 0;
};
// A dialog procedure has no parameter for test state, so it finds the script here. Set it before
// PropertySheetW runs, and keep the Script alive until that returns.
Script* gScript = nullptr;

// Indexed by page: A offers Next, B offers Back and Next, C offers Back and Finish.
constexpr DWORD kButtons[] = {PSWIZB_NEXT, PSWIZB_BACK | PSWIZB_NEXT, PSWIZB_BACK | PSWIZB_FINISH};

INT_PTR CALLBACK WizardPage(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    // For a property page, lParam of WM_INITDIALOG points to its PROPSHEETPAGEW. The page index
    // from there is kept in the window, because later notifications do not carry it.
    SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<PROPSHEETPAGEW*>(l)->lParam);
    return TRUE;
  }
  if (m != WM_NOTIFY) return FALSE;
  const LONG_PTR index = GetWindowLongPtrW(h, DWLP_USER);
  const std::string page(1, char('A' + index));
  LRESULT answer = 0;
  switch (reinterpret_cast<NMHDR*>(l)->code) {
    case PSN_SETACTIVE:
      gScript->events.push_back("active " + page);
      // Sent on each activation, since the sheet's buttons are shared by the pages and would
      // otherwise stay as the previous page left them.
      SendMessageW(GetParent(h), PSM_SETWIZBUTTONS, 0, LPARAM(kButtons[index]));
      break;
    case PSN_WIZNEXT:
      gScript->events.push_back("next " + page);
      answer = gScript->nextAnswer;
      gScript->nextAnswer = 0;
      break;
    case PSN_WIZBACK: gScript->events.push_back("back " + page); break;
    case PSN_WIZFINISH:
      gScript->events.push_back("finish " + page);
      // TRUE keeps the wizard open. With finishRefusals at 1, the first Finish is refused and
      // leaves 0; the second is accepted.
      answer = gScript->finishRefusals-- > 0 ? TRUE : FALSE;
      break;
    default: return FALSE;
  }
  // The return value of a dialog procedure only says that the message was handled. The answer
  // itself travels in DWLP_MSGRESULT, and is written even when 0 so that no earlier answer is left
  // there.
  SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
  return TRUE;
}

// Three pages and their header, ready for PropertySheetW. The header points into this same object,
// so a copy would still refer to the pages of its source.
struct Wizard {
  PROPSHEETPAGEW pages[3];
  PROPSHEETHEADERW header{};
  Wizard() {
    for (int i = 0; i < 3; ++i) {
      pages[i] = PROPSHEETPAGEW{};
      pages[i].dwSize = sizeof(PROPSHEETPAGEW);
      // Only the middle page uses template 131, so that id names page B without doubt when a page
      // answers Next with it. A and C share 130.
      pages[i].pszTemplate = MAKEINTRESOURCEW(i == 1 ? 131 : 130);
      pages[i].pfnDlgProc = WizardPage;
      pages[i].lParam = i;
    }
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
    header.pszCaption = u"Wizard";
    header.nPages = 3;
    header.ppsp = pages;
  }
};

bool Shows(HWND sheet, int id) { return plat::ui::TakesInput(GetDlgItem(sheet, id)); }

TEST_F(WizardTest, PagesAnswerBackNextAndFinish) {
  Script script;
  gScript = &script;
  Wizard w;
  std::vector<std::string> buttons;  // Back, Next, Finish taking input on each step
  // The hook runs again after each click until the sheet closes, so step selects the next action
  // and buttons gets one entry for each run.
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    buttons.push_back(std::string(Shows(sheet, ID_WIZBACK) ? "B" : "-") + (Shows(sheet, ID_WIZNEXT) ? "N" : "-") +
                      (Shows(sheet, ID_WIZFINISH) ? "F" : "-"));
    EXPECT_EQ(GetDlgItem(sheet, IDOK), nullptr);  // no OK or Apply in a wizard
    switch (step++) {
      case 0: script.nextAnswer = 131; return plat::ui::Click(GetDlgItem(sheet, ID_WIZNEXT));  // to B by its id
      case 1: script.nextAnswer = -1; return plat::ui::Click(GetDlgItem(sheet, ID_WIZNEXT));   // B refuses
      case 2: return plat::ui::Click(GetDlgItem(sheet, ID_WIZNEXT));
      case 3: return plat::ui::Click(GetDlgItem(sheet, ID_WIZBACK));
      case 4:  // what Enter asks of the dialog: its default button, Next here
        SendMessageW(sheet, WM_COMMAND, IDOK, 0);
        return true;
      // One refusal keeps the sheet open on C, so the hook runs once more and the default case
      // finishes it.
      case 5: script.finishRefusals = 1; return plat::ui::Click(GetDlgItem(sheet, ID_WIZFINISH));
      default: return plat::ui::Click(GetDlgItem(sheet, ID_WIZFINISH));
    }
  });
  // 1 is the result of a finished wizard; a cancelled one gives 0, as the next test checks.
  EXPECT_EQ(PropertySheetW(&w.header), 1);
  EXPECT_EQ(script.events, (std::vector<std::string>{"active A", "next A", "active B", "next B", "next B",
                                                     "active C", "back C", "active B", "next B", "active C",
                                                     "finish C", "finish C"}));
  // The second and third entries are equal because B refused Next and stayed. The last two are
  // equal because C refused Finish.
  EXPECT_EQ(buttons, (std::vector<std::string>{"-N-", "BN-", "BN-", "B-F", "BN-", "B-F", "B-F"}));
  gScript = nullptr;
}

TEST_F(WizardTest, CancelEndsAWizardWithZero) {
  Script script;
  gScript = &script;
  Wizard w;
  plat::ui::ScopedModalHook hook([](HWND sheet) { return plat::ui::Click(GetDlgItem(sheet, IDCANCEL)); });
  EXPECT_EQ(PropertySheetW(&w.header), 0);
  gScript = nullptr;
}

// Items under the root and under each other; the selection; deletion of a
// branch takes the selection with it.
TEST_F(WizardTest, TreeItemsAndTheirSelection) {
  Script script;
  gScript = &script;
  Wizard w;
  plat::ui::ScopedModalHook hook([](HWND sheet) { return plat::ui::Click(GetDlgItem(sheet, IDCANCEL)); });
  PropertySheetW(&w.header);  // the system classes are registered by now
  gScript = nullptr;
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  // Returns the new item's handle, or null on failure. The text is copied first because pszText is
  // not const; that copy dies on return, so the control cannot go on pointing to it.
  auto insert = [&](HTREEITEM parent, const char16_t* text, HTREEITEM after = TVI_LAST) {
    std::u16string t(text);
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = t.data();
    in.item.lParam = LPARAM(t.size());
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  };
  auto text = [&](HTREEITEM item) {
    WCHAR buffer[4] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = 4;  // cut to the buffer, terminated
    return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? std::u16string(buffer) : u"<none>";
  };
  auto next = [&](UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  };
  HTREEITEM net = insert(TVI_ROOT, u"Network");
  // Inserted after Network but placed before it by TVI_FIRST, so the order of the roots differs
  // from the order of the calls.
  HTREEITEM first = insert(TVI_ROOT, u"First", TVI_FIRST);
  HTREEITEM office = insert(net, u"Office");
  ASSERT_TRUE(net && first && office);
  EXPECT_EQ(next(TVGN_ROOT, nullptr), first);
  EXPECT_EQ(next(TVGN_NEXT, first), net);
  EXPECT_EQ(next(TVGN_CHILD, net), office);
  EXPECT_EQ(next(TVGN_PARENT, office), net);
  EXPECT_EQ(text(net), u"Net");
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(next(TVGN_CARET, nullptr), nullptr);
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(office)));
  EXPECT_EQ(next(TVGN_CARET, nullptr), office);
  // Deleting Network takes its child Office along, so the count falls from 3 to 1 and the
  // selection, which was on Office, becomes null.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(net)));
  EXPECT_EQ(next(TVGN_CARET, nullptr), nullptr);
  // This handle is stale on purpose: the control must answer with failure for an item that is
  // gone.
  EXPECT_EQ(text(office), u"<none>");
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
  DestroyWindow(tree);
}

}  // namespace
