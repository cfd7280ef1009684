// Statics: text, an icon or a bitmap (STM_SETIMAGE), frames, and
// owner-drawn ones. The text is kept whole here: a window's title holds at
// most 255 characters, a static's text (a message box's) may be longer.
#include <string>

#include "controls.h"

namespace plat::user {
namespace {

struct StaticState : WindowState {
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
  bool hasText = false;
  std::u16string text;
};

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<StaticState>(h);
  if (!s) return 0;
  switch (message) {
    case WM_CREATE: {
      // A resource ordinal (0xFFFF, then the id) names an image, not a text.
      const auto* name = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpszName;
      if (name && name[0] != 0xFFFF) {
        s->text = reinterpret_cast<const char16_t*>(name);
        s->hasText = true;
      }
      break;
    }
    case WM_SETTEXT: return SetKeptText(h, wParam, lParam, &s->text, &s->hasText);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (LRESULT r = 0; AnswerKeptText(s->text, s->hasText, message, wParam, lParam, &r)) return r;
      break;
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

bool StaticText(HWND h, std::u16string* text) {
  auto s = StateOf<StaticState>(h);
  if (!s || !s->hasText) return false;
  *text = s->text;
  return true;
}

HANDLE StaticImage(HWND h, WPARAM* imageType) {
  auto s = StateOf<StaticState>(h);
  if (!s) return nullptr;
  if (imageType) *imageType = s->imageType;
  return s->image;
}

}  // namespace plat::user
