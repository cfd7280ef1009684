// Statics: text, an icon or a bitmap (STM_SETIMAGE), frames, and
// owner-drawn ones.
#include "controls.h"

namespace plat::user {
namespace {

struct StaticState : WindowState {
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
};

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<StaticState>(h);
  if (!s) return 0;
  switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON: {
      WPARAM type = message == STM_SETICON ? IMAGE_ICON : wParam;
      HANDLE image = reinterpret_cast<HANDLE>(message == STM_SETICON ? WPARAM(wParam) : WPARAM(lParam));
      HANDLE old = s->imageType == type ? s->image : nullptr;
      s->image = image;
      s->imageType = type;
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_GETICON: return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

HANDLE StaticImage(HWND h, WPARAM* imageType) {
  auto s = StateOf<StaticState>(h);
  if (!s) return nullptr;
  if (imageType) *imageType = s->imageType;
  return s->image;
}

}  // namespace plat::user
