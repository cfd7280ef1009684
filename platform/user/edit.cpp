// Edits: the text is the window's title, kept whole here as well (a
// title holds at most 255 characters, an edit's text may be longer, as a
// licence is); a change of it tells the parent (EN_CHANGE). Input is what a user could type: nothing into a read-only
// edit, digits only into a numbers-only one, at most the limit.
//
// A multi-line edit lays its text out as it paints it (lines broken
// between words to the width of its text rectangle) and shows it from its
// first visible line; the keys a reader uses, the wheel, its scroll bar and
// the scrolling messages move that line. The edit keeps no caret, so the
// keys scroll whether or not it is read-only.
#include <algorithm>
#include <cstring>

#include "../gdi/objects.h"
#include "scroll.h"

namespace plat::user {
namespace {

struct EditState : ScrollingState {
  int limit = 0;  // 0: no limit beyond the title's
  bool readOnly = false;
  bool hasText = false;  // set once; before, the title made with the window is the text
  std::u16string text;
  // The last layout and what it was made of: a licence takes long to lay out.
  struct {
    std::u16string text;
    int width = -1;
    LOGFONTW font{};
    std::vector<std::u16string> lines;
  } laidOut;

  std::u16string Text(HWND h) const {
    if (hasText) return text;
    std::u16string t(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
    t.resize(size_t(std::max(GetWindowTextW(h, reinterpret_cast<LPWSTR>(t.data()), int(t.size())), 0)));
    return t;
  }

  const std::vector<std::u16string>& Lines(HWND h) {
    const RECT r = plat::gdi::EditTextRect(h);
    LOGFONTW font{};
    if (HDC dc = GetDC(h)) {
      if (auto d = plat::gdi::DcOf(dc)) font = plat::gdi::FontOfDc(*d);
      ReleaseDC(h, dc);
    }
    std::u16string now = Text(h);
    const int width = std::max<int>(r.right - r.left, 0);
    if (width != laidOut.width || std::memcmp(&font, &laidOut.font, sizeof font) != 0 || now != laidOut.text) {
      laidOut.lines = plat::gdi::TextLines(font, now, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX, width);
      laidOut.text = std::move(now);
      laidOut.width = width;
      laidOut.font = font;
    }
    return laidOut.lines;
  }

  ScrollView View(HWND h) override {
    const DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    ScrollView v;
    v.count = 1;
    if (!(style & ES_MULTILINE)) return v;
    const RECT r = plat::gdi::EditTextRect(h);
    v.count = int(Lines(h).size());
    v.page = std::max<int>((r.bottom - r.top) / plat::gdi::ListLineHeight(h), 1);
    v.first = std::clamp(first, 0, v.Last());
    v.bar = (style & WS_VSCROLL) != 0;
    return v;
  }
};

bool Multiline(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE) != 0; }

// The scroll request of a key a reader presses; -1 for any other key.
int KeyRequest(WPARAM key) {
  const bool control = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_UP: return SB_LINEUP;
    case VK_DOWN: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return control ? SB_TOP : -1;
    case VK_END: return control ? SB_BOTTOM : -1;
  }
  return -1;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<EditState>(h);
  if (!s) return 0;
  switch (message) {
    case WM_CREATE: s->readOnly = (GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0; break;
    case WM_SETTEXT: {
      const LRESULT r = SetKeptText(h, wParam, lParam, &s->text, &s->hasText);
      if (r) {
        s->first = 0;
        s->grab = -1;
      }
      NotifyParent(h, EN_CHANGE);
      return r;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (LRESULT r = 0; AnswerKeptText(s->text, s->hasText, message, wParam, lParam, &r)) return r;
      break;
    case EM_LIMITTEXT: s->limit = int(wParam); return 0;
    case EM_SETREADONLY: s->readOnly = wParam != 0; return TRUE;
    case EM_SETSEL: return 0;
    case EM_GETLINECOUNT: return s->View(h).count;
    case EM_GETFIRSTVISIBLELINE: return s->View(h).first;
    case EM_LINESCROLL:
      if (!Multiline(h)) return FALSE;
      {
        // Any number of lines is taken, and none beyond the text is needed.
        const ScrollView v = s->View(h);
        ScrollTo(h, *s, v.first + int(std::clamp<LPARAM>(lParam, -v.count, v.count)));
      }
      return TRUE;
    case EM_SCROLL: {
      if (!Multiline(h) || wParam > SB_PAGEDOWN) return FALSE;
      const ScrollView before = s->View(h);
      ScrollTo(h, *s, RequestedFirst(before, int(wParam), 0));
      // The lines it moved (negative upwards) with TRUE in the high word.
      return MAKELONG(WORD(short(s->View(h).first - before.first)), TRUE);
    }
    case WM_KEYDOWN:
      if (Multiline(h) && KeyRequest(wParam) >= 0) {
        ScrollTo(h, *s, RequestedFirst(s->View(h), KeyRequest(wParam), 0));
        return 0;
      }
      break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      if (Multiline(h) && ScrollMessage(h, *s, message, wParam)) return 0;
      break;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

std::vector<std::u16string> EditLines(HWND h) {
  auto s = StateOf<EditState>(h);
  if (!s || !Multiline(h)) return {};
  return s->Lines(h);
}

bool EditText(HWND h, std::u16string* text) {
  auto s = StateOf<EditState>(h);
  if (!s || !s->hasText) return false;
  *text = s->text;
  return true;
}

bool EditTakes(HWND h, std::u16string_view typed, std::u16string* text) {
  auto s = StateOf<EditState>(h);
  if (!s || s->readOnly) return false;
  if (GetWindowLongW(h, GWL_STYLE) & ES_NUMBER)
    for (char16_t c : typed)
      if (c < u'0' || c > u'9') return false;
  *text = std::u16string(typed);
  if (s->limit > 0 && text->size() > size_t(s->limit)) text->resize(size_t(s->limit));
  return true;
}

}  // namespace plat::user
