// Property sheets over the dialog manager: the sheet is a dialog whose
// pages are child dialogs made on first activation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <nt/propsheet.h>
#include <nt/resource.h>

#include "dialog_state.h"
#include "dialog_template.h"

namespace plat::user {
namespace {

// Where pages sit inside the sheet, and the sheet's buttons.
constexpr int kPageLeft = 8, kPageTop = 8;
// Pixels, unlike a template's dialog units: they go straight to MoveWindow and CreateWindowExW.
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
// A sheet that is no wizard shows a row of tabs, one a page, above them.
constexpr int kTabHeight = 20, kTabPad = 10, kTabGap = 2, kTabBase = 0x3180, kMaxTabs = 64;

// What an HPROPSHEETPAGE points to. The caller owns it until a sheet takes it; from then on the
// sheet deletes it.
struct PageRecord {
  // The copy is shallow: strings, templates and other data the structure points to stay the
  // caller's and must outlive the page.
  std::vector<uint8_t> bytes;  // the caller's PROPSHEETPAGEW, dwSize bytes
  HWND window = nullptr;
  bool taken = false;          // a sheet owns it

  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

// Owns its page records. `current` indexes `pages`, and is -1 before the first activation, while a
// removed current page is being replaced, and after a modeless sheet has finished.
struct SheetState : DialogState {
  std::vector<PageRecord*> pages;
  int current = -1;
  bool modeless = false;
  bool applied = false;  // an Apply went through: Cancel still answers OK
  bool wizard = false;
  bool tabs = false;
  int pageTop = kPageTop;
  int width = 0, height = 0;

  bool StepPage(HWND sheet, int step) override;

  // Every page still held gets its release callback, even one whose window was never made, and
  // gets it before the record that psp() points into is freed.
  ~SheetState() override {
    for (PageRecord* p : pages) {
      if (p->psp()->dwFlags & PSP_USECALLBACK && p->psp()->pfnCallback)
        p->psp()->pfnCallback(nullptr, PSPCB_RELEASE, p->psp());
      delete p;
    }
  }
};

// The notification lives on the stack, which is enough because SendMessageW returns only after the
// page has handled it. The result is the page's answer, whose meaning depends on the code.
LRESULT Notify(HWND sheet, HWND page, UINT code, LPARAM lParam) {
  PSHNOTIFY n{{sheet, 0, code}, lParam};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes the page's window once; later calls return at the first line. On failure `window` stays
// null, so the next activation tries again from the callback on.
bool MakePage(HWND sheet, SheetState& s, PageRecord& p) {
  if (p.window) return true;
  PROPSHEETPAGEW* psp = p.psp();
  // A callback that answers zero to PSPCB_CREATE keeps the page from being made.
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && !psp->pfnCallback(nullptr, PSPCB_CREATE, psp))
    return false;
  const uint8_t* bytes = nullptr;
  size_t size = size_t(1) << 20;  // an indirect template is trusted to be whole
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    bytes = reinterpret_cast<const uint8_t*>(psp->pResource);
  } else {
    HRSRC r = FindResourceW(psp->hInstance, psp->pszTemplate, RT_DIALOG);
    if (!r) return false;
    bytes = static_cast<const uint8_t*>(LockResource(LoadResource(psp->hInstance, r)));
    size = SizeofResource(psp->hInstance, r);
  }
  // The page's dialog procedure is given the record's own copy of the structure, not the caller's,
  // so the pointer stays good as long as the record does.
  HWND page = CreateFromTemplate(psp->hInstance, bytes, size, sheet, psp->pfnDlgProc, reinterpret_cast<LPARAM>(psp),
                                 false, IS_INTRESOURCE(psp->pszTemplate) && !(psp->dwFlags & PSP_DLGINDIRECT)
                                            ? int(reinterpret_cast<uintptr_t>(psp->pszTemplate))
                                            : -1,
                                 true);
  if (!page) return false;
  p.window = page;
  RECT r;
  GetClientRect(page, &r);
  MoveWindow(page, kPageLeft, s.pageTop, r.right, r.bottom, FALSE);
  // Keeps the largest size of the pages made so far; PropertySheetW sizes the sheet from it.
  s.width = std::max(s.width, int(r.right)), s.height = std::max(s.height, int(r.bottom));
  return true;
}

// The page's title: its own (PSP_USETITLE, a text or a string id), else
// its template's caption, which is read without making the page.
std::u16string PageTitle(PageRecord& p, size_t index) {
  PROPSHEETPAGEW* psp = p.psp();
  // A title of blanks stands for none.
  const auto shown = [](std::u16string_view t) { return t.find_first_not_of(u' ') != std::u16string_view::npos; };
  if ((psp->dwFlags & PSP_USETITLE) && psp->pszTitle) {
    if (!IS_INTRESOURCE(psp->pszTitle) && shown(psp->pszTitle)) return psp->pszTitle;
    WCHAR text[128] = {};
    if (IS_INTRESOURCE(psp->pszTitle) &&
        LoadStringW(psp->hInstance, UINT(reinterpret_cast<uintptr_t>(psp->pszTitle)), text, 128) > 0 && shown(text))
      return text;
  }
  // Once the page has a window its text decides and the template is no longer read; an empty
  // window text goes on to the numbered title.
  if (p.window) {
    WCHAR text[128] = {};
    if (GetWindowTextW(p.window, text, 128) > 0) return text;
  } else if (!(psp->dwFlags & PSP_DLGINDIRECT)) {
    if (HRSRC r = FindResourceW(psp->hInstance, psp->pszTemplate, RT_DIALOG)) {
      DialogTemplate t;
      const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(psp->hInstance, r)));
      if (bytes && ParseDialogTemplate(bytes, SizeofResource(psp->hInstance, r), &t) && !t.caption.empty())
        return t.caption;
    }
  }
  // The number is a single digit that wraps: index 0 gives "Page 1", index 8 "Page 9", index 9
  // "Page 1" again.
  return u"Page " + std::u16string(1, char16_t(u'1' + (index % 9)));
}

// The current page's tab is shown pressed.
void MarkTab(HWND sheet, const SheetState& s) {
  // LayoutTabs numbers tabs without gaps, so the first missing id ends the row. With `current` at
  // -1 no tab is pressed.
  for (int i = 0; i < kMaxTabs; ++i) {
    HWND tab = GetDlgItem(sheet, kTabBase + i);
    if (!tab) break;
    SendMessageW(tab, BM_SETSTATE, i == s.current, 0);
    InvalidateRect(tab, nullptr, TRUE);
  }
}

// Rebuilds the whole row, since adding or removing a page shifts the index, and so the id and
// position, of the tabs after it. Wizards return at once.
void LayoutTabs(HWND sheet, SheetState& s) {
  if (!s.tabs) return;
  for (int i = 0; i < kMaxTabs; ++i)
    if (HWND tab = GetDlgItem(sheet, kTabBase + i)) DestroyWindow(tab);
  HDC dc = GetDC(sheet);
  int x = kPageLeft;
  // Pages past kMaxTabs get no tab, though PSM_SETCURSEL can still select them.
  for (size_t i = 0; i < s.pages.size() && i < size_t(kMaxTabs); ++i) {
    const std::u16string title = PageTitle(*s.pages[i], i);
    SIZE extent{};
    GetTextExtentPoint32W(dc, title.c_str(), int(title.size()), &extent);
    // A title 50 pixels wide gives a tab of 50 + 2 * 10 = 70, and the next one starts 72 further
    // right.
    const int width = int(extent.cx) + 2 * kTabPad;
    // The id carries the page index: SheetProc subtracts kTabBase from it to find the page to
    // show.
    CreateWindowExW(0, u"BUTTON", title.c_str(), WS_CHILD | WS_VISIBLE, x, kPageTop, width, kTabHeight, sheet,
                    reinterpret_cast<HMENU>(uintptr_t(kTabBase + int(i))), nullptr, nullptr);
    x += width + kTabGap;
  }
  ReleaseDC(sheet, dc);
  MarkTab(sheet, s);
}

// Every change of page passes through here. The old page is asked first, then the new one is made
// and asked; `current` and the visible window change only after both agree, so a refusal leaves
// the old page showing.
bool SetCurrent(HWND sheet, SheetState& s, int index) {
  if (index < 0 || index >= int(s.pages.size())) return false;
  // Selecting the current page again succeeds without sending it any notification.
  if (index == s.current) return true;
  if (s.current >= 0) {
    HWND old = s.pages[size_t(s.current)]->window;
    // Any nonzero answer means the page will not be left, for example because its input is not
    // valid.
    if (old && Notify(sheet, old, PSN_KILLACTIVE, 0)) return false;
  }
  PageRecord& p = *s.pages[size_t(index)];
  if (!MakePage(sheet, s, p)) return false;
  // Only -1 refuses activation; any other answer lets the page be shown.
  if (Notify(sheet, p.window, PSN_SETACTIVE, 0) == -1) return false;
  if (s.current >= 0 && s.pages[size_t(s.current)]->window) ShowWindow(s.pages[size_t(s.current)]->window, SW_HIDE);
  s.current = index;
  ShowWindow(p.window, SW_SHOW);
  MarkTab(sheet, s);
  return true;
}

// The next or previous page, round the ends, from the keyboard; the focus
// goes to its tab, as a click would put it there. A page that refuses to
// be left keeps the sheet (and the focus) where it is.
bool SheetState::StepPage(HWND sheet, int step) {
  // Without tabs the step is not handled, and the caller is told so.
  if (!tabs) return false;
  const int n = int(pages.size());
  if (n == 0 || current < 0) return true;
  // The second modulo keeps a backward step in range: with three pages, from page 0 by -1, (-1 % 3
  // + 3) % 3 = 2.
  if (SetCurrent(sheet, *this, ((current + step) % n + n) % n))
    if (HWND tab = GetDlgItem(sheet, kTabBase + current)) SetFocus(tab);
  MarkTab(sheet, *this);
  return true;
}

// PSN_APPLY to every page made; false (and that page shown) when one refuses.
bool ApplyAll(HWND sheet, SheetState& s, bool closing) {
  // The current page must agree to be left before any page is told to apply, so a refusal here
  // means nothing has been applied.
  if (s.current >= 0 && s.pages[size_t(s.current)]->window &&
      Notify(sheet, s.pages[size_t(s.current)]->window, PSN_KILLACTIVE, 0))
    return false;
  // Pages apply in order and the first refusal stops the loop; those before it have already
  // applied. Pages never opened have no window and are skipped.
  for (size_t i = 0; i < s.pages.size(); ++i) {
    HWND page = s.pages[i]->window;
    if (!page) continue;
    // lParam tells the page whether the sheet closes afterwards: TRUE for OK, FALSE for Apply.
    LRESULT r = Notify(sheet, page, PSN_APPLY, closing ? TRUE : FALSE);
    // Both answers stop the apply, but PSNRET_INVALID_NOCHANGEPAGE leaves the current page in
    // view.
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      if (r == PSNRET_INVALID) SetCurrent(sheet, s, int(i));
      return false;
    }
  }
  s.applied = true;
  if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
  return true;
}

// A modal sheet ends through EndDialog. A modeless one is only hidden and marked ended, because
// its window belongs to the owner from the moment PropertySheetW returned it.
void Finish(HWND sheet, SheetState& s, INT_PTR result) {
  if (s.modeless) {
    s.current = -1;  // PSM_GETCURRENTPAGEHWND answers null: the owner destroys the sheet
    s.result = result;
    s.ended = true;
    ShowWindow(sheet, SW_HIDE);
  } else {
    EndDialog(sheet, result);
  }
}

// The page a wizard's PSN_WIZBACK or PSN_WIZNEXT answer names: -1 none,
// 0 the neighbour, otherwise the page made from that template id.
int WizardTarget(SheetState& s, LRESULT answer, int step) {
  if (answer == -1) return -1;
  // The neighbour may lie outside the sheet: Back on page 0 gives -1, which PressWizard drops, and
  // Next on the last of three gives 3, which SetCurrent refuses.
  if (answer == 0) return s.current + step;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    const PROPSHEETPAGEW* psp = s.pages[i]->psp();
    // Only templates named by an integer id can match; indirect ones and those named by a string
    // are passed over.
    if (!(psp->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(psp->pszTemplate) &&
        LRESULT(reinterpret_cast<uintptr_t>(psp->pszTemplate)) == answer)
      return int(i);
  }
  return -1;
}

// Next and Finish share one place, so exactly one of them is shown. PSWIZB_DISABLEDFINISH shows
// Finish greyed, and a flag left out disables its button.
void SetWizardButtons(HWND sheet, DWORD flags) {
  const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  if (HWND back = GetDlgItem(sheet, ID_WIZBACK)) EnableWindow(back, (flags & PSWIZB_BACK) != 0);
  if (HWND next = GetDlgItem(sheet, ID_WIZNEXT)) {
    ShowWindow(next, finish ? SW_HIDE : SW_SHOW);
    EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
  }
  if (HWND done = GetDlgItem(sheet, ID_WIZFINISH)) {
    ShowWindow(done, finish ? SW_SHOW : SW_HIDE);
    EnableWindow(done, (flags & PSWIZB_FINISH) != 0);
  }
}

void Press(HWND sheet, SheetState& s, int button);

void PressWizard(HWND sheet, SheetState& s, int button) {
  HWND page = s.current >= 0 ? s.pages[size_t(s.current)]->window : nullptr;
  if (!page) return;
  switch (button) {
    case PSBTN_BACK:
    case PSBTN_NEXT: {
      const int step = button == PSBTN_BACK ? -1 : 1;
      // The page is asked before the move and may redirect it; SetCurrent then still sends the
      // usual leave and activate notifications.
      int target = WizardTarget(s, Notify(sheet, page, step < 0 ? PSN_WIZBACK : PSN_WIZNEXT, 0), step);
      if (target >= 0) SetCurrent(sheet, s, target);
      break;
    }
    case PSBTN_FINISH:
      // A nonzero answer keeps the wizard open. Finishing sends no PSN_APPLY; pages store their
      // data on PSN_WIZFINISH.
      if (!Notify(sheet, page, PSN_WIZFINISH, 0)) Finish(sheet, s, 1);
      break;
  }
}

// Clicks and PSM_PRESSBUTTON both end here, so a button pressed by a program behaves as one
// pressed by the user. Back, Next and Finish do nothing on a sheet that is no wizard.
void Press(HWND sheet, SheetState& s, int button) {
  HWND page = s.current >= 0 ? s.pages[size_t(s.current)]->window : nullptr;
  if (s.wizard && (button == PSBTN_BACK || button == PSBTN_NEXT || button == PSBTN_FINISH))
    return PressWizard(sheet, s, button);
  switch (button) {
    case PSBTN_OK:
      if (ApplyAll(sheet, s, true)) Finish(sheet, s, 1);
      break;
    case PSBTN_APPLYNOW: ApplyAll(sheet, s, false); break;
    case PSBTN_CANCEL:
      // Only the current page may veto the cancel; after that every page that was made gets
      // PSN_RESET to drop its changes.
      if (page && Notify(sheet, page, PSN_QUERYCANCEL, 0)) break;
      for (PageRecord* p : s.pages)
        if (p->window) Notify(sheet, p->window, PSN_RESET, 0);
      Finish(sheet, s, s.applied ? 1 : 0);
      break;
    case PSBTN_HELP:
      if (page) Notify(sheet, page, PSN_HELP, 0);
      break;
  }
}

// Ownership passes to the sheet here. The `taken` test refuses a handle already in a sheet, which
// would otherwise be deleted twice.
bool AddPage(SheetState& s, HPROPSHEETPAGE handle) {
  auto* p = reinterpret_cast<PageRecord*>(handle);
  if (!p || p->taken) return false;
  p->taken = true;
  s.pages.push_back(p);
  return true;
}

// The page goes with its window; a removed current page hands over to the
// first that remains.
bool RemovePage(HWND sheet, SheetState& s, int index) {
  if (index < 0 || index >= int(s.pages.size())) return false;
  PageRecord* p = s.pages[size_t(index)];
  const bool wasCurrent = index == s.current;
  // The record leaves the list before its window is destroyed, so messages sent meanwhile no
  // longer find it.
  s.pages.erase(s.pages.begin() + index);
  // With page 2 current, removing page 0 makes the index 1. Removing the current page sets -1, so
  // SetCurrent does not notify a window that is gone.
  if (wasCurrent) s.current = -1;
  else if (index < s.current) --s.current;
  // Window first, then the release callback, then the record: the page's procedure may use the
  // structure until its window is destroyed.
  if (p->window) DestroyWindow(p->window);
  if (p->psp()->dwFlags & PSP_USECALLBACK && p->psp()->pfnCallback) p->psp()->pfnCallback(nullptr, PSPCB_RELEASE, p->psp());
  delete p;
  if (wasCurrent && !s.pages.empty()) SetCurrent(sheet, s, 0);
  LayoutTabs(sheet, s);
  return true;
}

// A dialog procedure's return value only says whether the message was handled, so real answers go
// through DWLP_MSGRESULT.
INT_PTR CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = StateOf<SheetState>(sheet);
  if (!s) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Enter in a wizard is its default button, Next or Finish.
          if (s->wizard) {
            // SetWizardButtons shows either Next or Finish, so Finish being visible tells which
            // one Enter means.
            HWND done = GetDlgItem(sheet, ID_WIZFINISH);
            Press(sheet, *s, done && IsWindowVisible(done) ? PSBTN_FINISH : PSBTN_NEXT);
          } else {
            Press(sheet, *s, PSBTN_OK);
          }
          return TRUE;
        case IDCANCEL: Press(sheet, *s, PSBTN_CANCEL); return TRUE;
        case ID_APPLY_NOW: Press(sheet, *s, PSBTN_APPLYNOW); return TRUE;
        case IDHELP: Press(sheet, *s, PSBTN_HELP); return TRUE;
        case ID_WIZBACK: Press(sheet, *s, PSBTN_BACK); return TRUE;
        case ID_WIZNEXT: Press(sheet, *s, PSBTN_NEXT); return TRUE;
        case ID_WIZFINISH: Press(sheet, *s, PSBTN_FINISH); return TRUE;
      }
      if (s->tabs && LOWORD(wParam) >= kTabBase && LOWORD(wParam) < kTabBase + kMaxTabs) {
        SetCurrent(sheet, *s, LOWORD(wParam) - kTabBase);
        MarkTab(sheet, *s);  // a refused change keeps the old page's tab pressed
        return TRUE;
      }
      return FALSE;
    case PSM_SETCURSEL: {
      int index = int(wParam);
      // A page handle in lParam wins over the index in wParam; a handle not in this sheet leaves
      // the index in force.
      if (lParam) {
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (reinterpret_cast<LPARAM>(s->pages[i]) == lParam) index = int(i);
      }
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, SetCurrent(sheet, *s, index));
      return TRUE;
    }
    case PSM_REMOVEPAGE: {
      int index = int(wParam);
      if (lParam) {
        // Unlike PSM_SETCURSEL, an unknown handle does not fall back to the index: -1 makes
        // RemovePage refuse, so no other page is removed by mistake.
        index = -1;
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (reinterpret_cast<LPARAM>(s->pages[i]) == lParam) index = int(i);
      }
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, RemovePage(sheet, *s, index));
      return TRUE;
    }
    case PSM_ADDPAGE:
      // Adds the record only; the page's window is made when it is first selected.
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, AddPage(*s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
      LayoutTabs(sheet, *s);
      return TRUE;
    case PSM_CHANGED:
      // Apply starts disabled and is enabled by the first reported change; a successful ApplyAll
      // disables it again.
      if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, TRUE);
      return TRUE;
    case PSM_UNCHANGED: return TRUE;
    case PSM_APPLY:
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, ApplyAll(sheet, *s, false));
      return TRUE;
    case PSM_PRESSBUTTON: Press(sheet, *s, int(wParam)); return TRUE;
    case PSM_SETWIZBUTTONS:
      if (s->wizard) SetWizardButtons(sheet, DWORD(lParam));
      return TRUE;
    // A modeless sheet's owner polls this from its message loop and destroys the sheet once the
    // answer is null.
    case PSM_GETCURRENTPAGEHWND:
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT,
                        LONG_PTR(reinterpret_cast<uintptr_t>(s->current >= 0 ? s->pages[size_t(s->current)]->window
                                                                            : nullptr)));
      return TRUE;
  }
  return FALSE;
}

// Places buttons from right to left, with `right` as the moving edge: from 324 the first goes to
// 249, leaving 243, and the next to 168.
HWND AddButton(HWND sheet, int id, const char16_t* text, int& right, int top, DWORD extra) {
  right -= kButtonWidth;
  HWND b = CreateWindowExW(0, u"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, right, top, kButtonWidth,
                           kButtonHeight, sheet, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  right -= kButtonGap;
  return b;
}

}  // namespace
}  // namespace plat::user

using namespace plat::user;

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  // A larger dwSize is accepted and copied whole, so a caller may append its own data to the
  // structure and find it again in the page's copy.
  if (!page || page->dwSize < sizeof(PROPSHEETPAGEW) || !page->pfnDlgProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new PageRecord();
  p->bytes.assign(reinterpret_cast<const uint8_t*>(page), reinterpret_cast<const uint8_t*>(page) + page->dwSize);
  return reinterpret_cast<HPROPSHEETPAGE>(p);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  auto* p = reinterpret_cast<PageRecord*>(page);
  // A taken page is the sheet's to delete, so only a page that never reached a sheet can be
  // destroyed here.
  if (!p || p->taken) return FALSE;
  delete p;
  return TRUE;
}

// Builds the sheet hidden: window, state and pages first, then the start page, whose size fixes
// the layout, and last the buttons and the final position. Answers -1 on failure, the window of a
// modeless sheet, or the modal result.
INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
  if (!header || header->dwSize < sizeof(PROPSHEETHEADERW) || header->nPages == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  RegisterSystemClasses();
  const bool modeless = (header->dwFlags & PSH_MODELESS) != 0;
  HWND owner = header->hwndParent;
  while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  std::u16string caption = header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : u"";
  if (header->dwFlags & PSH_PROPTITLE) caption = u"Properties for " + caption;
  // Created with no size and not visible, since its size depends on the pages.
  HWND sheet = CreateWindowExW(0, u"#32770", caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0,
                               0, 0, owner, nullptr, header->hInstance, nullptr);
  if (!sheet) return -1;
  auto state = std::make_shared<SheetState>();
  state->modal = !modeless;
  state->modeless = modeless;
  state->wizard = (header->dwFlags & PSH_WIZARD) != 0;
  state->tabs = !state->wizard;
  // Must be set before any page is made, because MakePage positions pages by it: 8 + 20 + 2 = 30
  // under a row of tabs.
  if (state->tabs) state->pageTop = kPageTop + kTabHeight + kTabGap;
  if (auto w = LocalWindow(HandleToUlong(sheet))) w->state = state;
  // The state is attached before this, since SheetProc ignores messages while the window has none.
  SetWindowLongPtrW(sheet, DWLP_DLGPROC, LONG_PTR(reinterpret_cast<uintptr_t>(&SheetProc)));
  bool ok = true;
  size_t offset = 0;  // records given in one array follow each other at their own sizes
  for (UINT i = 0; i < header->nPages && ok; ++i) {
    HPROPSHEETPAGE page;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      auto* p = reinterpret_cast<const PROPSHEETPAGEW*>(reinterpret_cast<const uint8_t*>(header->ppsp) + offset);
      // Steps by the record's own size; a record too small to be valid is rejected by
      // CreatePropertySheetPageW, which ends the loop.
      offset += p->dwSize;
      page = CreatePropertySheetPageW(p);
    } else {
      page = header->phpage[i];
    }
    ok = page && AddPage(*state, page);
  }
  UINT start = (header->dwFlags & PSH_USEPSTARTPAGE) ? 0 : header->nStartPage;
  // A wizard's buttons exist before its first page asks for some.
  int width = 0, top = 0, right = 0;
  // Needs the start page made, as it reads its size. A tabbed page of 300 by 200 gives width
  // max(316, 332) = 332, top 30 + 200 + 6 = 236 and a height of 236 + 23 + 8 = 267.
  auto layout = [&] {
    width = std::max(state->width + 2 * kPageLeft, 4 * (kButtonWidth + kButtonGap) + kPageLeft);
    top = state->pageTop + state->height + kButtonGap;
    MoveWindow(sheet, 0, 0, width, top + kButtonHeight + kPageTop, FALSE);
    right = width - kPageLeft;
  };
  if (ok && state->wizard) {
    // `right` and `top` are still 0, so these positions are provisional until the loop after
    // layout() moves the buttons.
    if (header->dwFlags & PSH_HASHELP) AddButton(sheet, IDHELP, u"Help", right, top, 0);
    AddButton(sheet, IDCANCEL, u"Cancel", right, top, 0);
    AddButton(sheet, ID_WIZFINISH, u"Finish", right, top, WS_DISABLED);
    ShowWindow(GetDlgItem(sheet, ID_WIZFINISH), SW_HIDE);
    AddButton(sheet, ID_WIZNEXT, u"Next >", right, top, BS_DEFPUSHBUTTON);
    AddButton(sheet, ID_WIZBACK, u"< Back", right, top, 0);
  }
  // A start index past the last page falls back to the first. If that page cannot be made or
  // refuses activation, there is no sheet to show.
  if (!ok || !SetCurrent(sheet, *state, int(start < header->nPages ? start : 0))) {
    DestroyWindow(sheet);
    return -1;
  }
  // The sheet fits its largest page and a row of buttons below it.
  if (state->wizard) {
    // Placed again now that the pages' size is known.
    layout();
    // Without Help and at width 332, Cancel lands at 249, Finish and Next both at 168, and Back at
    // 87. A missing Help leaves no gap.
    for (int id : {IDHELP, IDCANCEL, ID_WIZFINISH, ID_WIZNEXT, ID_WIZBACK}) {
      if (HWND b = GetDlgItem(sheet, id)) {
        right -= kButtonWidth;
        MoveWindow(b, right, top, kButtonWidth, kButtonHeight, FALSE);
        if (id != ID_WIZFINISH) right -= kButtonGap;  // Finish takes Next's place
        else right += kButtonWidth;
      }
    }
  } else {
    layout();
    LayoutTabs(sheet, *state);
    if (header->dwFlags & PSH_HASHELP) AddButton(sheet, IDHELP, u"Help", right, top, 0);
    if (!(header->dwFlags & PSH_NOAPPLYNOW)) AddButton(sheet, ID_APPLY_NOW, u"&Apply", right, top, WS_DISABLED);
    AddButton(sheet, IDCANCEL, u"Cancel", right, top, 0);
    AddButton(sheet, IDOK, u"OK", right, top, BS_DEFPUSHBUTTON);
  }
  // Comes after the layout, since centring needs the final size.
  CentreOnScreen(sheet);
  if (modeless) {
    ShowWindow(sheet, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(sheet);
  }
  return RunModal(sheet, owner);
}
