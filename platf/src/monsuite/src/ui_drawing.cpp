/*
 * Shares one bold font and one face brush among the status windows by counting users. Acquire
 * makes whatever is missing, and the Release that brings the count to zero deletes both. The brush
 * is kept in Dialogs(), so the dialogs paint with it as well.
 */
#include "ui_drawing.h"

#include <nt/strings.h>

#include "dialog_state.h"

namespace statmon {
namespace {

constexpr int kTitlePoints = 12;

struct SharedObjects {
  HFONT boldFont = nullptr;
  int users = 0;
};

SharedObjects& Shared() {
  static SharedObjects objects;
  return objects;
}

}  // namespace

void StatusObjects::Acquire(HWND statusWindow, HFONT dialogFont) {
  SharedObjects& s = Shared();
  ++s.users;
  if (!s.boldFont) {
    LOGFONTW font{};
    if (!dialogFont || !GetObjectW(dialogFont, sizeof font, &font)) font = LOGFONTW{};
    HDC dc = GetDC(statusWindow);
    // A negative height asks for character height without the internal leading: 12 points at 96
    // dpi give -16.
    font.lfHeight = -MulDiv(kTitlePoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(statusWindow, dc);
    font.lfWidth = 0;
    font.lfWeight = FW_BOLD;
    s.boldFont = CreateFontIndirectW(&font);
  }
  HBRUSH& face = Dialogs().dialogBrush;
  if (!face) face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

void StatusObjects::Release() {
  SharedObjects& s = Shared();
  // With two users the first Release leaves 1 and returns; the second goes on to delete.
  if (s.users > 0 && --s.users > 0) return;
  if (s.boldFont) DeleteObject(s.boldFont);
  HBRUSH& face = Dialogs().dialogBrush;
  if (face) DeleteObject(face);
  s.boldFont = nullptr;
  face = nullptr;
}

HFONT StatusObjects::BoldFont() { return Shared().boldFont; }
HBRUSH StatusObjects::FaceBrush() { return Dialogs().dialogBrush; }
int StatusObjects::Users() { return Shared().users; }

}  // namespace statmon
