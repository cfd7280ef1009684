// Vertical scrolling shared by multi-line edits and list boxes: the first
// line shown, kept so that the last page ends at the last line, moved by
// WM_VSCROLL requests (the scroll bar sends them to its own control), the
// wheel and the keys.
#pragma once

#include "controls.h"

namespace plat::user {

struct ScrollingState : WindowState {
  int first = 0;
  int grab = -1;   // while the thumb is held: the pointer's pixels below its top
  int wheel = 0;   // a turn of the wheel short of a notch, kept for the next
  // The lines now, with `first` clamped to them.
  virtual ScrollView View(HWND h) = 0;
};

// The first line a WM_VSCROLL code asks for (SB_THUMBPOSITION and
// SB_THUMBTRACK: `position`); the current one for a code that moves nothing.
int RequestedFirst(const ScrollView& view, int code, int position);
// Shows the lines from `first` on, clamped; true when the view moved.
bool ScrollTo(HWND h, ScrollingState& s, int first);
// WM_VSCROLL and WM_MOUSEWHEEL of a control that scrolls; false for any
// other message.
bool ScrollMessage(HWND h, ScrollingState& s, UINT message, WPARAM wParam);

}  // namespace plat::user
