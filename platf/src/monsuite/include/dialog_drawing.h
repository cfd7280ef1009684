// Small drawing routines that the status window and the dialogs share.
#pragma once

#include <initializer_list>

#include <nt/dialog.h>
#include <nt/gdi.h>

namespace statmon {

// A grey line round the top and left, a white one inside it at the bottom
// and right, as a frame cut into the dialog.
void DrawEtchedFrame(HDC dc, int left, int top, int right, int bottom);
// A grey line over a white one across the window, 15 % above its bottom.
void DrawEtchedSeparator(HWND window);
// Only when the whole item is drawn; never above or left of the control.
void DrawBitmapCentred(HWND dialog, const DRAWITEMSTRUCT* item, HBITMAP bitmap);
// Centred on the desktop; a window larger than it goes to 0,0.
void CentreOnDesktop(HWND window);
// Tested once per program: 1 when the display cannot show pure red within
// 16 in every channel.
int IsLowColourDisplay();
// The dialog colours: transparent text on the white brush on a low-colour
// display, else on the status windows' button-face brush.
HBRUSH DialogCtlColor(HDC dc);

// A normal-weight copy of the dialog's font set on the controls (on every
// child when `ids` is empty); the caller owns the font.
HFONT SetNormalWeightFont(HWND dialog, std::initializer_list<int> ids = {});

}  // namespace statmon
