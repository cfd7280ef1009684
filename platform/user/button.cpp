// Buttons: push buttons, check boxes, radio buttons (automatic ones check
// themselves and clear the rest of their group), group boxes and
// owner-drawn buttons, with an optional icon or bitmap.
#include "controls.h"

namespace plat::user {
namespace {

struct ButtonState : WindowState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_ICON;
};

DWORD TypeOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool IsAutoRadio(HWND h) {
  auto w = LocalWindow(HandleToUlong(h));
  return w && w->cls->proc == ButtonProc && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

void Click(HWND h, ButtonState& s) {
  switch (TypeOf(h)) {
    case BS_AUTOCHECKBOX: s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case BS_AUTO3STATE: s.check = (s.check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      for (HWND other : GroupMembers(h))
        if (other != h && IsAutoRadio(other)) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      s.check = BST_CHECKED;
      break;
  }
  NotifyParent(h, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<ButtonState>(h);
  if (!s) return 0;
  switch (message) {
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK: {
      DWORD type = TypeOf(h);
      bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
      if (checkable) s->check = UINT(wParam) > BST_INDETERMINATE ? BST_CHECKED : UINT(wParam);
      return 0;
    }
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE: s->pushed = wParam != 0; return 0;
    case BM_SETSTYLE: {
      LONG style = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, LONG((DWORD(style) & ~0xFFFFu) | (DWORD(wParam) & 0xFFFF)));
      return 0;
    }
    case BM_CLICK:
      // A disabled button takes no click; neither does a group box.
      if (IsWindowEnabled(h) && TypeOf(h) != BS_GROUPBOX) Click(h, *s);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = s->imageType == wParam ? s->image : nullptr;
      s->image = reinterpret_cast<HANDLE>(lParam);
      s->imageType = wParam;
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

// The painting side reads a button's look through this.
UINT ButtonCheck(HWND h, HANDLE* image, WPARAM* imageType) {
  auto s = StateOf<ButtonState>(h);
  if (!s) return 0;
  if (image) *image = s->image;
  if (imageType) *imageType = s->imageType;
  return s->check | (s->pushed ? BST_PUSHED : 0);
}

}  // namespace plat::user
