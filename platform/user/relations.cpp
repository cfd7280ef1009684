// Relations and placement of the windows of this process.
#include <algorithm>

#include "controls.h"
#include "table.h"

namespace plat::user {
namespace {

// Answers how this process's windows are related and where they lie, and moves them, working on
// the records that LocalWindow finds for a handle. A record's parent field holds the parent of a
// WS_CHILD window but the owner of any other, so walks upwards stop at the first window without
// that style. A child's rect is relative to its parent.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace
}  // namespace plat::user

using namespace plat::user;

HWND WINAPI GetWindow(HWND window, UINT relation) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_CHILD) {
    auto children = LocalChildren(w->hwnd);
    return children.empty() ? nullptr : HwndOf(children.front()->hwnd);
  }
  if (relation == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : HwndOf(w->parent);
  auto siblings = LocalChildren(w->parent);
  // Siblings are the records with the same parent field, so neighbours are found by position in
  // that list.
  auto at = std::find(siblings.begin(), siblings.end(), w);
  if (at == siblings.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return HwndOf(siblings.front()->hwnd);
    case GW_HWNDLAST: return HwndOf(siblings.back()->hwnd);
    case GW_HWNDNEXT: return at + 1 == siblings.end() ? nullptr : HwndOf((*(at + 1))->hwnd);
    case GW_HWNDPREV: return at == siblings.begin() ? nullptr : HwndOf((*(at - 1))->hwnd);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND WINAPI SetParent(HWND window, HWND parent) {
  auto w = LocalWindow(HandleToUlong(window));
  auto p = LocalWindow(HandleToUlong(parent));
  if (!w || !p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Only a child moves, and only among the windows of its own thread: a
  // window's queue never changes, and a top-level window keeps its owner.
  if (!(w->style & WS_CHILD) || w->tid != p->tid) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The walk starts at the new parent itself and climbs. Meeting the window there would make it
  // its own ancestor, and loops such as the one in GetWindowRect would never end.
  for (auto a = p; a; a = (a->style & WS_CHILD) ? LocalWindow(a->parent) : nullptr)
    if (a == w) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  const uint32_t previous = w->parent;
  // The table changes first; if it refuses, the local record still names the old parent.
  if (!plat::user::table::SetParent(w->hwnd, p->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  w->parent = p->hwnd;
  return HwndOf(previous);
}

BOOL WINAPI IsChild(HWND parent, HWND window) {
  if (!parent || !window) return FALSE;
  // With A holding B and B holding C, IsChild(A, C) compares B, then A, and succeeds. A window is
  // not its own child.
  for (auto w = LocalWindow(HandleToUlong(window)); w && (w->style & WS_CHILD); w = LocalWindow(w->parent))
    if (w->parent == HandleToUlong(parent)) return TRUE;
  return FALSE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return Fail(ERROR_INVALID_PARAMETER);
  // Depth first, each window before its children, as the original walks them.
  std::vector<std::shared_ptr<WindowRec>> stack = LocalChildren(HandleToUlong(parent));
  // The last element is popped first, so lists go in reversed: children A and B, with A1 inside A,
  // are visited as A, A1, B.
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    auto w = stack.back();
    stack.pop_back();
    // The callback may have destroyed a window that was still waiting on the stack.
    if (!LocalWindow(w->hwnd)) continue;
    if (!proc(HwndOf(w->hwnd), lParam)) return TRUE;
    // Read after the callback, so children it added or removed are taken into account.
    auto children = LocalChildren(w->hwnd);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w || !rect) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  RECT r = w->rect;
  for (auto p = (w->style & WS_CHILD) ? LocalWindow(w->parent) : nullptr; p;
       p = (p->style & WS_CHILD) ? LocalWindow(p->parent) : nullptr) {
    // A child from 10 to 60 in a parent whose left is 100 becomes 110 to 160. An owner's position
    // is not added.
    r.left += p->rect.left, r.right += p->rect.left;
    r.top += p->rect.top, r.bottom += p->rect.top;
  }
  *rect = r;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w || !rect) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // A negative size counts as zero: x 20 with width -5 gives right 20, not 15.
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // Sent once the new rect is stored, so a handler that calls GetClientRect gets the new size.
  SendMessageW(window, WM_SIZE, 0, MAKELONG(WORD(std::max(width, 0)), WORD(std::max(height, 0))));
  if (repaint) InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

BOOL WINAPI IsIconic(HWND window) {
  auto w = LocalWindow(HandleToUlong(window));
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

// Nothing is kept on a screen: a window's pixels are drawn whenever they are
// asked for, so there is nothing to mark.
BOOL WINAPI InvalidateRect(HWND window, LPCRECT, BOOL) { return window == nullptr || IsWindow(window); }
