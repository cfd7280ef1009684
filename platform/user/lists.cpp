// List boxes and combo boxes: items with their data and one selection. A
// combo box's title follows its selection; CBN_SELCHANGE and LBN_SELCHANGE
// come only from input (the test driver), never from CB_SETCURSEL.
#include <cstring>

#include "controls.h"

namespace plat::user {
namespace {

struct ListState : WindowState {
  ListItems list;
};

// The message numbers of one of the two kinds, so both share one procedure.
struct Codes {
  UINT add, insert, remove, reset, setSel, getSel, getText, getTextLen, count, find, findExact, getData, setData,
      select;
  LRESULT err;
};
constexpr Codes kCombo{CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING,    CB_RESETCONTENT, CB_SETCURSEL,
                       CB_GETCURSEL,  CB_GETLBTEXT,    CB_GETLBTEXTLEN,    CB_GETCOUNT,     CB_FINDSTRING,
                       CB_FINDSTRINGEXACT, CB_GETITEMDATA, CB_SETITEMDATA, CB_SELECTSTRING, CB_ERR};
constexpr Codes kList{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING,    LB_RESETCONTENT, LB_SETCURSEL,
                      LB_GETCURSEL, LB_GETTEXT,      LB_GETTEXTLEN,      LB_GETCOUNT,     LB_FINDSTRING,
                      LB_FINDSTRINGEXACT, LB_GETITEMDATA, LB_SETITEMDATA, 0, LB_ERR};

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

LRESULT ListProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, const Codes& c, bool combo) {
  auto s = EnsureState<ListState>(h);
  if (!s) return 0;
  ListItems& l = s->list;
  const int index = int(wParam);
  const bool valid = index >= 0 && index < int(l.items.size());
  if (message == WM_CREATE) {
    DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    l.sorted = combo ? (style & CBS_SORT) != 0 : (style & LBS_SORT) != 0;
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
    ShowSelection(h, l, combo);
    return 0;  // CB_OKAY
  } else if (message == c.setSel) {
    l.selected = valid ? index : -1;
    ShowSelection(h, l, combo);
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
