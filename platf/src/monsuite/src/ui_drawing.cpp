#include "ui_drawing.h"

#include <cstdlib>

#include <nt/strings.h>

namespace statmon {
namespace {

constexpr COLORREF kEtchGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kRedTolerance = 16;
constexpr int kTitlePoints = 12;

struct SharedObjects {
  HFONT boldFont = nullptr;
  HBRUSH faceBrush = nullptr;
  int users = 0;
};

SharedObjects& Shared() {
  static SharedObjects objects;
  return objects;
}

}  // namespace

void DrawEtchedFrame(HDC dc, int left, int top, int right, int bottom) {
  HPEN grey = CreatePen(PS_SOLID, 1, kEtchGrey);
  HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ old = SelectObject(dc, grey);
  MoveToEx(dc, left, bottom - 1, nullptr);
  LineTo(dc, left, top);
  LineTo(dc, right - 2, top);
  LineTo(dc, right - 2, bottom - 2);
  LineTo(dc, left + 2, bottom - 2);
  SelectObject(dc, white);
  MoveToEx(dc, right - 1, top, nullptr);
  LineTo(dc, right - 1, bottom - 1);
  LineTo(dc, left + 1, bottom - 1);
  LineTo(dc, left + 1, top + 1);
  LineTo(dc, right - 3, top + 1);
  SelectObject(dc, old);
  DeleteObject(grey);
  DeleteObject(white);
}

BOOL IsLowColourDisplay() {
  static const BOOL low = [] {
    HDC screen = GetDC(nullptr);
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF near = GetNearestColor(screen, red);
    ReleaseDC(nullptr, screen);
    const auto off = [](int a, int b) { return std::abs(a - b) > kRedTolerance; };
    return BOOL(off(GetRValue(near), 255) || off(GetGValue(near), 0) || off(GetBValue(near), 0));
  }();
  return low;
}

HBRUSH DialogCtlColor(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  if (IsLowColourDisplay()) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  if (HBRUSH face = StatusObjects::FaceBrush()) return face;
  return GetSysColorBrush(COLOR_BTNFACE);
}

void StatusObjects::Acquire(HWND statusWindow, HFONT dialogFont) {
  SharedObjects& s = Shared();
  ++s.users;
  if (!s.boldFont) {
    LOGFONTW font{};
    if (!dialogFont || !GetObjectW(dialogFont, sizeof font, &font)) font = LOGFONTW{};
    HDC dc = GetDC(statusWindow);
    font.lfHeight = -MulDiv(kTitlePoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(statusWindow, dc);
    font.lfWidth = 0;
    font.lfWeight = FW_BOLD;
    s.boldFont = CreateFontIndirectW(&font);
  }
  if (!s.faceBrush) s.faceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

void StatusObjects::Release() {
  SharedObjects& s = Shared();
  if (s.users > 0 && --s.users > 0) return;
  if (s.boldFont) DeleteObject(s.boldFont);
  if (s.faceBrush) DeleteObject(s.faceBrush);
  s.boldFont = nullptr;
  s.faceBrush = nullptr;
}

HFONT StatusObjects::BoldFont() { return Shared().boldFont; }
HBRUSH StatusObjects::FaceBrush() { return Shared().faceBrush; }
int StatusObjects::Users() { return Shared().users; }

}  // namespace statmon
