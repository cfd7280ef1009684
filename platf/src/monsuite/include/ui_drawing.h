// The GDI objects the status windows make for the whole program; the
// drawing routines they share with the dialogs are in dialog_drawing.h.
#pragma once

#include <nt/gdi.h>
#include <nt/user.h>

#include "dialog_drawing.h"

namespace statmon {

// The bold title font and the button-face brush: made when the first
// status window needs them (again after they were deleted) and deleted
// when the last status window goes, so no window draws with an object
// another window's destruction deleted.
class StatusObjects {
 public:
  // One more status window; dialogFont is the font the bold one copies.
  static void Acquire(HWND statusWindow, HFONT dialogFont);
  static void Release();
  static HFONT BoldFont();
  static HBRUSH FaceBrush();  // null while no status window exists
  static int Users();
};

}  // namespace statmon
