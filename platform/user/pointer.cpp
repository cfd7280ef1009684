// The pointer's first button on a control, as the test driver and a window
// backend deliver it: where it lands comes from the gdi area's drawing.
#include <plat/ui.h>

#include "../gdi/objects.h"
#include "controls.h"
#include "scroll.h"

namespace plat::user {
namespace {

// The thumb's position told to its control; WM_VSCROLL carries 16 bits of
// it, so a line beyond them is shown directly.
void TellThumb(HWND h, ScrollingState& s, WORD code, int first) {
  if (first <= 0xFFFF) SendMessageW(h, WM_VSCROLL, MAKELONG(code, WORD(first)), 0);
  else ScrollTo(h, s, first);
}

}  // namespace

bool PressControl(HWND h, POINT client) {
  if (auto s = StateOf<ScrollingState>(h)) {
    s->grab = -1;
    int grab = 0;
    const int code = plat::gdi::ScrollCodeAt(h, client, &grab);
    if (code == SB_THUMBTRACK) {
      s->grab = grab;
      return true;
    }
    if (code >= 0) {
      SendMessageW(h, WM_VSCROLL, MAKELONG(WORD(code), 0), 0);
      return true;
    }
  }
  if (IsClass(h, ListBoxProc)) {
    const int item = plat::gdi::ListItemAt(h, client);
    return item >= 0 && plat::ui::Select(h, item);
  }
  if (IsClass(h, TrackBarProc)) return plat::ui::Slide(h, plat::gdi::SliderPositionAt(h, client));
  if (IsClass(h, UpDownProc)) return plat::ui::Step(h, plat::gdi::UpDownStepAt(h, client));
  return false;
}

bool DragControl(HWND h, POINT client) {
  if (auto s = StateOf<ScrollingState>(h); s && s->grab >= 0) {
    const int first = plat::gdi::ScrollFirstAt(h, client, s->grab);
    if (first != s->View(h).first) TellThumb(h, *s, SB_THUMBTRACK, first);
    return true;
  }
  if (IsClass(h, TrackBarProc)) {
    int low = 0, high = 0, pos = 0;
    const int to = plat::gdi::SliderPositionAt(h, client);
    return RangeOf(h, &low, &high, &pos) && (to == pos || plat::ui::Slide(h, to));
  }
  return false;
}

void LetGoControl(HWND h) {
  auto s = StateOf<ScrollingState>(h);
  if (!s || s->grab < 0) return;
  s->grab = -1;
  TellThumb(h, *s, SB_THUMBPOSITION, s->View(h).first);
  SendMessageW(h, WM_VSCROLL, SB_ENDSCROLL, 0);
}

}  // namespace plat::user
