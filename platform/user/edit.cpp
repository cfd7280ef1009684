// Edits: the text is the window's title; a change of it tells the parent
// (EN_CHANGE). Numbers-only edits refuse other characters from input.
#include "controls.h"

namespace plat::user {
namespace {

struct EditState : WindowState {
  int limit = 0;  // 0: no limit beyond the title's
  bool readOnly = false;
};

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<EditState>(h);
  if (!s) return 0;
  switch (message) {
    case WM_CREATE: s->readOnly = (GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0; break;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, message, wParam, lParam);
      NotifyParent(h, EN_CHANGE);
      return r;
    }
    case EM_LIMITTEXT: s->limit = int(wParam); return 0;
    case EM_SETREADONLY: s->readOnly = wParam != 0; return TRUE;
    case EM_SETSEL: return 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

}  // namespace plat::user
