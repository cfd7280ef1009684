// An owner-drawn button of a button page that shows a uires icon or bitmap.
#pragma once

#include <nt/dialog.h>

namespace statmon {

class IconButton {
 public:
  enum Kind : int32_t { kIcon = 0, kBitmap = 1 };
  IconButton(Kind kind, UINT imageId);
  ~IconButton();
  IconButton(const IconButton&) = delete;
  IconButton& operator=(const IconButton&) = delete;

  // Takes the control and loads the image from uires.
  void Bind(HWND control);
  HWND control() const { return control_; }
  // The button face, then the bitmap centred or the icon at the centre.
  void DrawItem(const DRAWITEMSTRUCT& item) const;

 private:
  Kind kind_;
  UINT imageId_;
  HICON icon_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HWND control_ = nullptr;
};

}  // namespace statmon
