// The hidden main window of a run without a background window.
#pragma once

#include <nt/user.h>

class CNullBackgroundWnd {
 public:
  CNullBackgroundWnd() = default;
  ~CNullBackgroundWnd();
  CNullBackgroundWnd(const CNullBackgroundWnd&) = delete;
  CNullBackgroundWnd& operator=(const CNullBackgroundWnd&) = delete;

  // Registers the class, makes the window and hides it; false when it
  // cannot be made.
  bool Create(HINSTANCE instance);
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};
