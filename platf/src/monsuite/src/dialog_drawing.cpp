/*
 * Drawing and layout helpers for the dialogs: etched lines, centred bitmaps, window placement,
 * background brushes and fonts. Each function gives back the DCs and pens it takes, but the font
 * from SetNormalWeightFont passes to the caller. The colour test and the background brush go
 * through the shared DialogState.
 */
#include "dialog_drawing.h"

#include <algorithm>
#include <cstdlib>

#include "dialog_state.h"

namespace statmon {
namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kChannelTolerance = 16;

// A pen selected into a DC for one drawing, then deleted.
class ScopedPen {
 public:
  // The DC must outlive this object, because the destructor selects the old pen back into it.
  ScopedPen(HDC dc, COLORREF colour) : dc_(dc), pen_(CreatePen(PS_SOLID, 1, colour)) { old_ = SelectObject(dc, pen_); }
  ~ScopedPen() {
    // The old pen goes back first, since a pen should not be deleted while it is selected into a
    // DC.
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  ScopedPen(const ScopedPen&) = delete;
  ScopedPen& operator=(const ScopedPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

// Needs at least one point, as the first is read unchecked. LineTo leaves out the end pixel of
// each segment.
void Polyline(HDC dc, std::initializer_list<POINT> points) {
  const POINT* p = points.begin();
  MoveToEx(dc, p->x, p->y, nullptr);
  for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
}

// A COLORREF has red in its low byte, then green and blue, hence shifts of 0, 8 and 16.
int Channel(COLORREF c, int shift) { return int((c >> shift) & 0xFF); }

}  // namespace

// Two outlines one pixel apart give the etched look. For 0, 0, 100, 50 the grey one runs from
// (0,49) by (0,0), (98,0) and (98,48) to (2,48), and the white one from (99,0) by (99,49), (1,49)
// and (1,1) to (97,1).
void DrawEtchedFrame(HDC dc, int left, int top, int right, int bottom) {
  {
    ScopedPen grey(dc, kGrey);
    Polyline(dc, {{left, bottom - 1}, {left, top}, {right - 2, top}, {right - 2, bottom - 2}, {left + 2, bottom - 2}});
  }
  ScopedPen white(dc, kWhite);
  Polyline(dc, {{right - 1, top}, {right - 1, bottom - 1}, {left + 1, bottom - 1}, {left + 1, top + 1},
                {right - 3, top + 1}});
}

void DrawEtchedSeparator(HWND window) {
  RECT r;
  if (!GetClientRect(window, &r)) return;
  const int height = r.bottom - r.top, width = r.right - r.left;
  // The line lies 15 percent above the bottom: a height of 200 gives y = 170, with grey at 169 and
  // white at 170.
  const int y = height - height * 15 / 100;
  HDC dc = GetDC(window);
  if (!dc) return;
  {
    ScopedPen grey(dc, kGrey);
    Polyline(dc, {{5, y - 1}, {width - 5, y - 1}});
  }
  {
    ScopedPen white(dc, kWhite);
    Polyline(dc, {{5, y}, {width - 5, y}});
  }
  ReleaseDC(window, dc);
}

void DrawBitmapCentred(HWND, const DRAWITEMSTRUCT* item, HBITMAP bitmap) {
  if (!item || !bitmap || !(item->itemAction & ODA_DRAWENTIRE)) return;
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info)) return;
  RECT client;
  GetClientRect(item->hwndItem, &client);
  // A bitmap larger than the control would start at a negative offset; it starts at 0 instead and
  // shows its top left part.
  const int x = std::max<int>(0, (client.right - client.left - info.bmWidth) / 2);
  const int y = std::max<int>(0, (client.bottom - client.top - info.bmHeight) / 2);
  HDC memory = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(item->hDC, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before the caller can delete it or select it elsewhere.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void CentreOnDesktop(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  HDC screen = GetDC(nullptr);
  const int screenWidth = GetDeviceCaps(screen, HORZRES), screenHeight = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
  // If the window is too large in either direction, both coordinates become 0: a height of 1000 on
  // a screen of 800 gives y = -100, so x is dropped too.
  if (x < 0 || y < 0) x = y = 0;
  MoveWindow(window, x, y, width, height, TRUE);
}

int IsLowColourDisplay() {
  int32_t& tested = Dialogs().lowColour;
  // A negative value means not tested yet. The answer, 0 or 1, is then kept, so a later change of
  // display mode goes unnoticed.
  if (tested >= 0) return tested;
  const COLORREF red = RGB(255, 0, 0);
  HDC screen = GetDC(nullptr);
  const COLORREF shown = GetNearestColor(screen, red);
  ReleaseDC(nullptr, screen);
  tested = 0;
  // Pure red is compared channel by channel with the nearest colour the screen has: a red of 192
  // is 63 away from 255, more than 16, so the display counts as low colour.
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(shown, shift) - Channel(red, shift)) > kChannelTolerance) tested = 1;
  return tested;
}

// The caller must not delete the brush: it is a stock, shared or system one. The transparent mode
// lets it show behind the text.
HBRUSH DialogCtlColor(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  if (IsLowColourDisplay()) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  if (HBRUSH brush = Dialogs().dialogBrush) return brush;
  return GetSysColorBrush(COLOR_BTNFACE);
}

// Returns a new font that the caller must delete when the controls are done with it, or null, in
// which case no control was changed.
HFONT SetNormalWeightFont(HWND dialog, std::initializer_list<int> ids) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  LOGFONTW face{};
  if (!font || !GetObjectW(font, sizeof face, &face)) return nullptr;
  face.lfWeight = FW_NORMAL;
  HFONT normal = CreateFontIndirectW(&face);
  if (!normal) return nullptr;
  const auto set = [normal](HWND control) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(normal), FALSE);
  };
  // An empty list means all direct children of the dialog.
  if (ids.size() == 0) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) set(c);
  } else {
    for (int id : ids)
      if (HWND c = GetDlgItem(dialog, id)) set(c);
  }
  return normal;
}

}  // namespace statmon
