// The setup background window of a run with the switch W: full screen,
// behind every dialog, from program start to program end.
#pragma once

#include <fw/dialog.h>

#include "displayactionthread.h"

class CBackgroundWnd : public fw::Window {
 public:
  CBackgroundWnd() = default;
  ~CBackgroundWnd() override;

  // Registers the class (icon 108 of the resource module) and makes the
  // window visible, maximised and in front; false when it cannot be made
  // (bitmap 100 missing among them).
  virtual int CreateBackgroundWindow();
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // The window is made at program start: the display does nothing.
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  // The area of the bitmap that is stretched over the window.
  static constexpr int kBitmapWidth = 639, kBitmapHeight = 479;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  HBITMAP bitmap_ = nullptr;
};
