// Vertical scrolling of edits and lists (scroll.h).
#include "scroll.h"

#include <algorithm>

namespace plat::user {
namespace {

// Lines a notch of the wheel moves: the usual three, a page when fewer show.
constexpr int kWheelLines = 3;

}  // namespace

int RequestedFirst(const ScrollView& v, int code, int position) {
  switch (code) {
    case SB_LINEUP: return v.first - 1;
    case SB_LINEDOWN: return v.first + 1;
    case SB_PAGEUP: return v.first - v.page;
    case SB_PAGEDOWN: return v.first + v.page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return v.Last();
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return position;
  }
  return v.first;
}

bool ScrollTo(HWND h, ScrollingState& s, int first) {
  // Taken before `first` changes, so the comparison below tells whether the view moved. std::clamp
  // needs Last() to be zero or more.
  const ScrollView v = s.View(h);
  s.first = std::clamp(first, 0, v.Last());
  return s.first != v.first;
}

bool ScrollMessage(HWND h, ScrollingState& s, UINT message, WPARAM wParam) {
  if (message == WM_VSCROLL) {
    ScrollTo(h, s, RequestedFirst(s.View(h), LOWORD(wParam), HIWORD(wParam)));
    return true;
  }
  if (message != WM_MOUSEWHEEL) return false;
  s.wheel += GET_WHEEL_DELTA_WPARAM(wParam);
  // Division rounds towards zero and the remainder keeps its sign: with WHEEL_DELTA at 120, a
  // delta of -80 gives no notch, and a second -80 gives -1 with -40 kept.
  const int notches = s.wheel / WHEEL_DELTA;
  s.wheel -= notches * WHEEL_DELTA;
  const ScrollView v = s.View(h);
  // A positive delta is a turn away from the user, so subtracting moves towards the first line;
  // ScrollTo clamps what goes past an end.
  ScrollTo(h, s, v.first - notches * std::min(kWheelLines, v.page));
  return true;
}

bool ScrollViewOf(HWND control, ScrollView* view) {
  auto s = StateOf<ScrollingState>(control);
  if (!s || !view) return false;
  *view = s->View(control);
  return true;
}

}  // namespace plat::user
