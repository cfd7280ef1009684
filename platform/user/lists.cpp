// List boxes and combo boxes: items with their data and one selection. A
// combo box's title follows its selection; CBN_SELCHANGE and LBN_SELCHANGE
// come only from input (the test driver, the keys), never from CB_SETCURSEL.
//
// A list box shows its items from its top index; a new selection is
// scrolled into view, and the keys move the selection (a page at a time
// with Page Up and Page Down, as far as the last line shown first).
#include <algorithm>
#include <cstring>

#include "../gdi/objects.h"
#include "scroll.h"

namespace plat::user {
namespace {

struct ListState : ScrollingState {
  ListItems list;
  bool combo = false;

  // A combo box shows no lines of its own: its drop-down is a list box.
  ScrollView View(HWND h) override {
    ScrollView v;
    v.count = int(list.items.size());
    v.page = std::max(v.count, 1);
    if (combo) return v;
    RECT r{};
    GetClientRect(h, &r);
    v.page = std::max<int>((r.bottom - r.top - 4) / plat::gdi::ListLineHeight(h), 1);
    v.first = std::clamp(first, 0, v.Last());
    v.bar = (GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL) && v.count > v.page;
    return v;
  }
};

// The message numbers of one of the two kinds, so both share one procedure.
struct Codes {
  UINT add, insert, remove, reset, setSel, getSel, getText, getTextLen, count, find, findExact, getData, setData,
      select, setTop, getTop;
  LRESULT err;
};
constexpr Codes kCombo{CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING,    CB_RESETCONTENT, CB_SETCURSEL,
                       CB_GETCURSEL,  CB_GETLBTEXT,    CB_GETLBTEXTLEN,    CB_GETCOUNT,     CB_FINDSTRING,
                       CB_FINDSTRINGEXACT, CB_GETITEMDATA, CB_SETITEMDATA, CB_SELECTSTRING, 0,
                       0,             CB_ERR};
constexpr Codes kList{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING,    LB_RESETCONTENT, LB_SETCURSEL,
                      LB_GETCURSEL, LB_GETTEXT,      LB_GETTEXTLEN,      LB_GETCOUNT,     LB_FINDSTRING,
                      LB_FINDSTRINGEXACT, LB_GETITEMDATA, LB_SETITEMDATA, 0, LB_SETTOPINDEX,
                      LB_GETTOPINDEX, LB_ERR};

std::u16string TextArg(LPARAM lParam) {
  const auto* p = reinterpret_cast<const char16_t*>(lParam);
  return p ? std::u16string(p) : std::u16string();
}

// A combo box shows its selection as its title.
void ShowSelection(HWND h, const ListItems& l, bool combo) {
  if (!combo) return;
  std::u16string text = l.selected >= 0 ? l.items[size_t(l.selected)].text : std::u16string();
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The selection comes into view: at the top when it lies above, on the
// last whole line when below.
void Reveal(HWND h, ListState& s) {
  const int at = s.list.selected;
  if (s.combo || at < 0) return;
  const ScrollView v = s.View(h);
  if (at < v.first) ScrollTo(h, s, at);
  else if (at >= v.first + v.page) ScrollTo(h, s, at - v.page + 1);
}

// The item a key moves the selection to; -1 for a key that moves nothing.
int KeyTarget(const ScrollView& v, int at, WPARAM key) {
  if (v.count == 0) return -1;
  const int bottom = std::min(v.first + v.page, v.count) - 1;
  int to = -1;
  switch (key) {
    case VK_UP:
    case VK_LEFT: to = at - 1; break;
    case VK_DOWN:
    case VK_RIGHT: to = at + 1; break;
    case VK_PRIOR: to = at > v.first ? v.first : at - (v.page - 1); break;
    case VK_NEXT: to = at < bottom ? bottom : at + (v.page - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = v.count - 1; break;
    default: return -1;
  }
  return at < 0 ? 0 : std::clamp(to, 0, v.count - 1);
}

LRESULT ListProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, const Codes& c, bool combo) {
  auto s = EnsureState<ListState>(h);
  if (!s) return 0;
  ListItems& l = s->list;
  const int index = int(wParam);
  const bool valid = index >= 0 && index < int(l.items.size());
  s->combo = combo;
  if (message == WM_CREATE) {
    DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    l.sorted = combo ? (style & CBS_SORT) != 0 : (style & LBS_SORT) != 0;
  } else if (!combo && (message == WM_VSCROLL || message == WM_MOUSEWHEEL)) {
    ScrollMessage(h, *s, message, wParam);
    return 0;
  } else if (!combo && message == WM_KEYDOWN) {
    const int to = KeyTarget(s->View(h), l.selected, wParam);
    if (to < 0) return DefWindowProcW(h, message, wParam, lParam);
    const bool changed = to != l.selected;
    l.selected = to;
    Reveal(h, *s);
    if (changed) NotifyParent(h, LBN_SELCHANGE);
    return 0;
  } else if (message == c.setTop && c.setTop) {
    if (!valid) return c.err;
    ScrollTo(h, *s, index);
    return 0;
  } else if (message == c.getTop && c.getTop) {
    return s->View(h).first;
  } else if (message == c.add) {
    return l.Add(TextArg(lParam));
  } else if (message == c.insert) {
    return l.Insert(index, TextArg(lParam));
  } else if (message == c.remove) {
    if (!l.Remove(index)) return c.err;
    ShowSelection(h, l, combo);
    return LRESULT(l.items.size());
  } else if (message == c.reset) {
    l.items.clear();
    l.selected = -1;
    s->first = 0;
    ShowSelection(h, l, combo);
    return 0;  // CB_OKAY
  } else if (message == c.setSel) {
    l.selected = valid ? index : -1;
    ShowSelection(h, l, combo);
    Reveal(h, *s);
    return valid ? index : c.err;
  } else if (message == c.getSel) {
    return l.selected >= 0 ? l.selected : c.err;
  } else if (message == c.getText) {
    if (!valid || !lParam) return c.err;
    const std::u16string& t = l.items[size_t(index)].text;
    std::memcpy(reinterpret_cast<char16_t*>(lParam), t.c_str(), (t.size() + 1) * sizeof(char16_t));
    return LRESULT(t.size());
  } else if (message == c.getTextLen) {
    return valid ? LRESULT(l.items[size_t(index)].text.size()) : c.err;
  } else if (message == c.count) {
    return LRESULT(l.items.size());
  } else if (message == c.find || message == c.findExact) {
    return l.Find(index, TextArg(lParam), message == c.findExact);
  } else if (message == c.select && c.select) {
    int found = l.Find(index, TextArg(lParam), false);
    if (found < 0) return c.err;
    l.selected = found;
    ShowSelection(h, l, combo);
    Reveal(h, *s);
    return found;
  } else if (message == c.getData) {
    return valid ? l.items[size_t(index)].data : c.err;
  } else if (message == c.setData) {
    if (!valid) return c.err;
    l.items[size_t(index)].data = lParam;
    return 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return ListProc(h, message, wParam, lParam, kCombo, true);
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return ListProc(h, message, wParam, lParam, kList, false);
}

const ListItems* ItemsOf(HWND h) {
  auto s = StateOf<ListState>(h);
  return s ? &s->list : nullptr;
}

}  // namespace plat::user
