// Edits: the text is the window's title, kept whole here as well (a
// title holds at most 255 characters, an edit's text may be longer, as a
// licence is); a change of it tells the parent (EN_CHANGE). Input is what a user could type: nothing into a read-only
// edit, digits only into a numbers-only one, at most the limit.
#include <algorithm>

#include "controls.h"

namespace plat::user {
namespace {

struct EditState : WindowState {
  int limit = 0;  // 0: no limit beyond the title's
  bool readOnly = false;
  bool hasText = false;  // set once; before, the title made with the window is the text
  std::u16string text;
};

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<EditState>(h);
  if (!s) return 0;
  switch (message) {
    case WM_CREATE: s->readOnly = (GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0; break;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, message, wParam, lParam);
      if (r) {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        s->text = text ? std::u16string(text) : std::u16string();
        s->hasText = true;
      }
      NotifyParent(h, EN_CHANGE);
      return r;
    }
    case WM_GETTEXT:
      if (!s->hasText) break;
      if (!lParam || wParam == 0) return 0;
      {
        const size_t n = std::min<size_t>(s->text.size(), wParam - 1);
        std::copy_n(s->text.data(), n, reinterpret_cast<char16_t*>(lParam));
        reinterpret_cast<char16_t*>(lParam)[n] = 0;
        return LRESULT(n);
      }
    case WM_GETTEXTLENGTH:
      if (!s->hasText) break;
      return LRESULT(s->text.size());
    case EM_LIMITTEXT: s->limit = int(wParam); return 0;
    case EM_SETREADONLY: s->readOnly = wParam != 0; return TRUE;
    case EM_SETSEL: return 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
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
