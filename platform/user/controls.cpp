// Registration of the system classes and what the controls share.
#include "controls.h"

#include <algorithm>
#include <mutex>

#include <plat/text.h>

#include "../gdi/objects.h"

namespace plat::user {

// The once_flag makes concurrent first callers wait until the table has been registered; later
// calls skip straight to the return.
bool RegisterSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const char16_t* name;
      WNDPROC proc;
      int extra;
    } entries[] = {
        {u"BUTTON", ButtonProc, 0},          {u"STATIC", StaticProc, 0},
        {u"EDIT", EditProc, 0},              {u"COMBOBOX", ComboBoxProc, 0},
        {u"LISTBOX", ListBoxProc, 0},        {u"UpDown", UpDownProc, 0},
        {u"TrackBar", TrackBarProc, 0}, {u"#32770", DialogClassProc, DLGWINDOWEXTRA},
        {u"SysTreeView32", TreeViewProc, 0},
    };
    for (const Entry& e : entries) {
      WNDCLASSW wc{};
      // The class carries no module handle, so CS_GLOBALCLASS is what lets any module in the
      // process create windows of it.
      wc.style = CS_GLOBALCLASS;
      wc.lpfnWndProc = e.proc;
      wc.cbWndExtra = e.extra;
      wc.lpszClassName = e.name;
      RegisterClassW(&wc);
    }
  });
  return true;
}

// Values outside 0x80 to 0x85 give null, so a caller must check before using the name.
const char16_t* ClassOfAtom(uint16_t atom) {
  switch (atom) {
    case 0x80: return u"BUTTON";
    case 0x81: return u"EDIT";
    case 0x82: return u"STATIC";
    case 0x83: return u"LISTBOX";
    case 0x84: return u"SCROLLBAR";
    case 0x85: return u"COMBOBOX";
  }
  return nullptr;
}

bool IsClass(HWND h, WNDPROC proc) {
  auto w = LocalWindow(HandleToUlong(h));
  return w && w->cls->proc == proc;
}

// A null lParam counts as empty text and still sets `has`; when the title is refused, both outputs
// stay as they were.
LRESULT SetKeptText(HWND control, WPARAM wParam, LPARAM lParam, std::u16string* text, bool* has) {
  const LRESULT r = DefWindowProcW(control, WM_SETTEXT, wParam, lParam);
  if (r) {
    const auto* given = reinterpret_cast<const char16_t*>(lParam);
    *text = given ? std::u16string(given) : std::u16string();
    *has = true;
  }
  return r;
}

bool AnswerKeptText(const std::u16string& text, bool has, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result) {
  // Tests the flag, not the text: a kept text that is empty still answers, with length 0.
  if (!has) return false;
  if (message == WM_GETTEXTLENGTH) {
    *result = LRESULT(text.size());
    return true;
  }
  if (message != WM_GETTEXT) return false;
  *result = 0;
  // Answered as zero characters copied. This must come before the subtraction below, which would
  // wrap round for a size of 0.
  if (!lParam || wParam == 0) return true;
  // wParam counts the terminator: a size of 5 for "Button" copies "Butt", puts the zero at index 4
  // and returns 4.
  const size_t n = std::min<size_t>(text.size(), wParam - 1);
  std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(lParam));
  reinterpret_cast<char16_t*>(lParam)[n] = 0;
  *result = LRESULT(n);
  return true;
}

void NotifyParent(HWND control, WORD code) {
  auto w = LocalWindow(HandleToUlong(control));
  if (!w || !w->parent) return;
  // The send is synchronous, so the parent's handler has run, and may have changed the control, by
  // the time this returns.
  SendMessageW(HwndOf(w->parent), WM_COMMAND, WPARAM(MAKELONG(WORD(w->id), code)), reinterpret_cast<LPARAM>(control));
}

namespace {

bool Before(std::u16string_view a, std::u16string_view b) { return UpperCase(a) < UpperCase(b); }

}  // namespace

// When sorted, the text goes before the first item that sorts after it, so equals keep arrival
// order: "b" into A, B, C lands at 2. This relies on the items already being in order, which
// Insert does not enforce.
int ListItems::Add(std::u16string text) {
  int at = int(items.size());
  if (sorted) {
    at = 0;
    while (at < int(items.size()) && !Before(text, items[size_t(at)].text)) ++at;
  }
  return Insert(at, std::move(text));
}

int ListItems::Insert(int index, std::u16string text) {
  if (index < 0 || index > int(items.size())) index = int(items.size());
  items.insert(items.begin() + index, Item{std::move(text), 0});
  // Keeps the same item selected as it shifts up; -1 stays, since index is never negative here.
  if (selected >= index) ++selected;
  return index;
}

bool ListItems::Remove(int index) {
  if (index < 0 || index >= int(items.size())) return false;
  items.erase(items.begin() + index);
  if (selected == index) selected = -1;
  else if (selected > index) --selected;
  return true;
}

int ListItems::Find(int start, std::u16string_view text, bool exact) const {
  const int n = int(items.size());
  if (n == 0) return -1;
  const std::u16string want = UpperCase(text);
  // The search starts after `start` and tries that item last: with three items and start 1 the
  // order is 2, 0, 1.
  int from = (start < -1 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    std::u16string have = UpperCase(items[size_t(i)].text);
    if (exact ? have == want : have.compare(0, want.size(), want) == 0) return i;
  }
  return -1;
}

}  // namespace plat::user

namespace plat::user {

std::vector<HWND> GroupMembers(HWND control) {
  auto self = LocalWindow(HandleToUlong(control));
  if (!self) return {};
  auto siblings = LocalChildren(self->parent);
  auto at = std::find(siblings.begin(), siblings.end(), self);
  if (at == siblings.end()) return {};
  // Without a WS_GROUP before it, the group reaches back to the first sibling.
  auto first = at;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  std::vector<HWND> out;
  for (auto it = first; it != siblings.end(); ++it) {
    // The first member's own WS_GROUP must not end the run. With A and C marked among A, B, C, D,
    // asking for B gives A, B.
    if (it != first && ((*it)->style & WS_GROUP)) break;
    out.push_back(HwndOf((*it)->hwnd));
  }
  return out;
}

}  // namespace plat::user

namespace plat::user {

void WindowGone(uint32_t hwnd) {
  ForgetFocus(hwnd);
  gdi::ForgetFramebuffer(hwnd);
  // Menu and state are reached through the window's record, so this must run while LocalWindow
  // still finds it.
  if (auto w = LocalWindow(hwnd)) {
    if (w->systemMenu) ForgetMenu(w->systemMenu);
    w->systemMenu = nullptr;
    // Drops only the window's share; a procedure still holding the pointer from EnsureState keeps
    // the state alive until it returns.
    w->state.reset();
  }
}

}  // namespace plat::user
