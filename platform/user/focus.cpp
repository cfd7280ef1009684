// Focus, activation and enabling. Focus and the active window belong to
// the thread, as its queue does.
#include "dialog_state.h"
#include "table.h"

namespace plat::user {
namespace {

// Keeps a focus window and an active window per thread and sends the messages that go with a
// change. SetFocus stores the new window, tells the old one, activates the new one's top-level
// window if it is not active yet, and tells the new one last. A stored handle can outlive its
// window, so the getters check it with IsWindow, and ForgetFocus clears it for the calling thread.
thread_local HWND tFocus = nullptr;
thread_local HWND tActive = nullptr;

HWND TopLevelOf(HWND h) {
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
  return h;
}

}  // namespace

void ForgetFocus(uint32_t hwnd) {
  if (HandleToUlong(tFocus) == hwnd) tFocus = nullptr;
  if (HandleToUlong(tActive) == hwnd) tActive = nullptr;
}

}  // namespace plat::user

using namespace plat::user;

HWND WINAPI SetFocus(HWND window) {
  HWND old = tFocus;
  if (window && !LocalWindow(HandleToUlong(window))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (window == old) return old;
  // Stored before any message goes out, so a handler that calls GetFocus reads the new window, and
  // one that sets the same focus again returns at once.
  tFocus = window;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) {
    HWND parent = GetParent(window);
    if (auto d = parent ? StateOf<DialogState>(parent) : nullptr) d->lastFocus = window;
    HWND top = TopLevelOf(window);
    if (top && top != tActive) SetActiveWindow(top);
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND WINAPI GetFocus(void) { return tFocus && IsWindow(tFocus) ? tFocus : nullptr; }

HWND WINAPI SetActiveWindow(HWND window) {
  HWND old = tActive;
  if (window == old) return old;
  tActive = window;
  if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(window));  // WA_INACTIVE
  if (window) SendMessageW(window, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));              // WA_ACTIVE
  return old;
}

HWND WINAPI GetActiveWindow(void) { return tActive && IsWindow(tActive) ? tActive : nullptr; }

BOOL WINAPI SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  if (LocalWindow(HandleToUlong(window))) SetActiveWindow(window);
  return TRUE;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w) {
    // A window that exists but is not local is refused as access denied; a handle of no window is
    // reported as invalid.
    SetLastError(IsWindow(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Equal means nothing changes: a disabled window with enable FALSE compares true with true, and
  // no WM_ENABLE is sent.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    w->style &= ~DWORD(WS_DISABLED);
  } else {
    w->style |= WS_DISABLED;
    // A disabled window cannot keep the focus.
    if (HWND f = GetFocus(); f && (f == window || IsChild(window, f))) SetFocus(nullptr);
  }
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  InvalidateRect(window, nullptr, TRUE);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  if (auto w = LocalWindow(HandleToUlong(window))) return (w->style & WS_DISABLED) == 0;
  WindowInfo info;
  return table::Get(HandleToUlong(window), &info) && (info.style & WS_DISABLED) == 0;
}
