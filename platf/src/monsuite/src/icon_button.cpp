/*
 * Draws an owner-drawn control as a centred icon or bitmap. Bind attaches the control and loads
 * the image; DrawItem then paints it for each draw request.
 */
#include "icon_button.h"

#include "dialog_state.h"

namespace statmon {
namespace {

constexpr int kIconHalf = 16;

}  // namespace

IconButton::IconButton(Kind kind, UINT imageId) : kind_(kind), imageId_(imageId) {}

IconButton::~IconButton() {
  if (icon_) DestroyIcon(icon_);
  if (bitmap_) DeleteObject(bitmap_);
}

void IconButton::Bind(HWND control) {
  control_ = control;
  // Binding again, to a new window, changes the control but keeps the image already loaded.
  if (icon_ || bitmap_) return;
  HINSTANCE resources = static_cast<HINSTANCE>(UlongToHandle(Dialogs().resources));
  if (kind_ == kIcon) icon_ = LoadIconW(resources, MAKEINTRESOURCEW(imageId_));
  else bitmap_ = LoadBitmapW(resources, MAKEINTRESOURCEW(imageId_));
}

void IconButton::DrawItem(const DRAWITEMSTRUCT& item) const {
  const RECT& r = item.rcItem;
  // The background is filled first, so a control without an image still gets a plain face.
  FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  const int centreX = (r.left + r.right) / 2, centreY = (r.top + r.bottom) / 2;
  if (bitmap_) {
    BITMAP info{};
    if (!GetObjectW(bitmap_, sizeof info, &info)) return;
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(memory, bitmap_);
    BitBlt(item.hDC, centreX - info.bmWidth / 2, centreY - info.bmHeight / 2, info.bmWidth, info.bmHeight, memory, 0,
           0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else if (icon_) {
    // The icon's top left corner is 16 pixels from the centre: in a 40 by 40 item it is at (4,4).
    DrawIcon(item.hDC, centreX - kIconHalf, centreY - kIconHalf, icon_);
  }
}

}  // namespace statmon
