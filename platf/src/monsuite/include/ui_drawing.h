// Small drawing routines that the status windows and the dialogs share,
// and the GDI objects the status windows make for the whole program.
#pragma once

#include <nt/gdi.h>
#include <nt/user.h>

namespace statmon {

// Grey lines at left and top inside, white ones outside at right and bottom.
void DrawEtchedFrame(HDC dc, int left, int top, int right, int bottom);
// 1 when the screen's nearest colour to pure red is more than 16 off in a
// channel; asked of the display once per program.
BOOL IsLowColourDisplay();
// Transparent text; the white stock brush on a low-colour display, else
// the button-face brush of the status windows.
HBRUSH DialogCtlColor(HDC dc);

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
