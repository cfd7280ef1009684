/*
 * Makes a main window that is never meant to be seen, for runs without a background, and destroys
 * it with its object.
 */
#include "nullbackgroundwnd.h"

namespace {

constexpr char16_t kClassName[] = u"QZNullBackgroundWnd";
constexpr char16_t kTitle[] = u"QZ Brevant Installer";

}  // namespace

bool CNullBackgroundWnd::Create(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  // No cursor: the window is never shown, and the window layer has none.
  wc.lpszClassName = kClassName;
  WNDCLASSW known{};
  // The class stays registered after the window is gone, and registering it twice would fail, so a
  // known class is used again.
  if (!GetClassInfoW(instance, kClassName, &known) && !RegisterClassW(&wc)) return false;
  window_ =
      CreateWindowExW(0, kClassName, kTitle, WS_MAXIMIZE | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window_) return false;
  ShowWindow(window_, SW_HIDE);
  return true;
}

CNullBackgroundWnd::~CNullBackgroundWnd() {
  // DestroyWindow works only on the thread that made the window.
  if (window_) DestroyWindow(window_);
}
