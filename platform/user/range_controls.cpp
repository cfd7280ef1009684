// Up-down controls (with a buddy edit that shows the position) and
// sliders: a position kept inside a range.
#include <algorithm>
#include <string>

#include "controls.h"

namespace plat::user {
namespace {

struct RangeState : WindowState {
  int low = 0, high = 100, pos = 0;
  HWND buddy = nullptr;
  bool upDown = false;

  int Clamp(int v) const { return std::clamp(v, std::min(low, high), std::max(low, high)); }
};

void ShowInBuddy(HWND h, const RangeState& s) {
  if (!s.buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT)) return;
  std::u16string text;
  for (char c : std::to_string(s.pos)) text.push_back(char16_t(c));
  SetWindowTextW(s.buddy, text.c_str());
}

// The buddy's number, when it holds one: what a user typed counts.
void ReadBuddy(HWND h, RangeState& s) {
  if (!s.buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT)) return;
  BOOL ok = FALSE;
  int v = int(GetDlgItemInt(GetParent(s.buddy), GetDlgCtrlID(s.buddy), &ok, TRUE));
  if (ok) s.pos = s.Clamp(v);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<RangeState>(h);
  if (!s) return 0;
  switch (message) {
    case WM_NCCREATE: s->upDown = true; break;
    case WM_CREATE:
      s->low = 100, s->high = 0;  // the control's own default runs downwards
      if (GetWindowLongW(h, GWL_STYLE) & UDS_AUTOBUDDY) s->buddy = GetWindow(h, GW_HWNDPREV);
      break;
    case UDM_SETRANGE:
      s->high = short(LOWORD(lParam));
      s->low = short(HIWORD(lParam));
      s->pos = s->Clamp(s->pos);
      return 0;
    case UDM_GETRANGE: return MAKELONG(WORD(s->high), WORD(s->low));
    case UDM_SETPOS: {
      int old = s->pos;
      s->pos = s->Clamp(short(LOWORD(lParam)));
      ShowInBuddy(h, *s);
      return old;
    }
    case UDM_GETPOS: ReadBuddy(h, *s); return s->pos;
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

LRESULT CALLBACK TrackBarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<RangeState>(h);
  if (!s) return 0;
  switch (message) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->low;
    case TBM_GETRANGEMAX: return s->high;
    case TBM_SETPOS: s->pos = s->Clamp(int(lParam)); return 0;
    case TBM_SETRANGE:
      s->low = short(LOWORD(lParam));
      s->high = short(HIWORD(lParam));
      s->pos = s->Clamp(s->pos);
      return 0;
    case TBM_SETRANGEMIN: s->low = int(lParam); s->pos = s->Clamp(s->pos); return 0;
    case TBM_SETRANGEMAX: s->high = int(lParam); s->pos = s->Clamp(s->pos); return 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

bool RangeOf(HWND h, int* low, int* high, int* pos) {
  auto s = StateOf<RangeState>(h);
  if (!s) return false;
  if (s->upDown) ReadBuddy(h, *s);
  *low = s->low, *high = s->high, *pos = s->pos;
  return true;
}

// Input to a range control: a step (up-down) or a new position (slider),
// then the parent hears of it as a scroll message would tell it.
bool MoveRange(HWND h, int value, bool step) {
  auto s = StateOf<RangeState>(h);
  if (!s) return false;
  if (s->upDown) ReadBuddy(h, *s);
  int target = step ? s->pos + (s->low <= s->high ? value : -value) : value;
  s->pos = s->Clamp(target);
  if (s->upDown) ShowInBuddy(h, *s);
  // Up-down controls stand upright; sliders lie across.
  SendMessageW(GetParent(h), s->upDown ? WM_VSCROLL : WM_HSCROLL,
               MAKELONG(s->upDown ? TB_THUMBPOSITION : TB_ENDTRACK, WORD(s->pos)), reinterpret_cast<LPARAM>(h));
  return true;
}

}  // namespace plat::user
