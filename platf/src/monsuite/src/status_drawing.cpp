/*
 * Draws a printer's state in two places: the meter and picture of a given area, and the icon,
 * caption and progress bar of the sheet. Both progress displays take their percentage from
 * MeterShare, and the meter and caption take their words from LoadStatusText. The sheet functions
 * do nothing while showStatus is off. GDI objects created here are deselected and deleted within
 * the same call, so nothing is cached between paints.
 */
#include "status_drawing.h"

#include <algorithm>

#include <nt/dialog.h>

#include <fw/app.h>
#include <msgmon.h>

#include "model_descriptor.h"
#include "monitor_settings.h"
#include "printer_context.h"
#include "status_text.h"

namespace statmon {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kDarkGrey = RGB(96, 96, 96);
constexpr int kSheetBarHeight = 8;

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  // Empty or reversed areas are skipped, which lets callers pass a bar of zero length at 0 or 100
  // percent.
  if (right <= left || bottom <= top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// LineTo leaves out the end point, so callers pass one past the last pixel. The old pen is
// selected back first, because a pen still in use must not be deleted.
void Line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The status text drawn black on white into a bitmap of the area, then
// combined with what lies below so that it reads over either colour.
void BlitInverseText(HDC dc, const RECT& area, const WCHAR* text) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || !text[0]) return;
  HDC memory = CreateCompatibleDC(dc);
  // The bitmap is made from the target's DC; a fresh memory DC holds a monochrome bitmap and would
  // lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  Fill(memory, 0, 0, width, height, kWhite);
  HGDIOBJ oldFont = SelectObject(memory, GetStockObject(SYSTEM_FONT));
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, kBlack);
  SIZE extent{};
  int length = 0;
  while (text[length]) ++length;
  GetTextExtentPoint32W(memory, text, length, &extent);
  // Centres the line vertically: in an area 20 high, text 16 high starts at 2.
  TextOutW(memory, 0, (height - extent.cy) / 2, text, length);
  BitBlt(dc, area.left, area.top, width, height, memory, 0, 0, kInverseTextRop);
  // Font and bitmap go back before the deletes, as a bitmap cannot be deleted while selected.
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

HMODULE Resources() { return fw::ResourceModule(); }

}  // namespace

std::optional<uint32_t> MeterShare(uint32_t start, uint32_t value, uint32_t maximum) {
  // Equal ends span no range and would divide by zero, so there is no share at all, which differs
  // from 0 percent.
  if (start == maximum) return std::nullopt;
  // Counts upward or downward, depending on which end is larger. From 10 to 60 a value of 35 gives
  // 25 * 100 / 50 = 50, and from 60 to 10 it gives 50 too. The 64-bit arithmetic keeps a value
  // before the start negative instead of wrapping, and the clamp makes that 0.
  int64_t share = start < maximum ? (int64_t(value) - start) * 100 / (int64_t(maximum) - start)
                                  : (int64_t(start) - value) * 100 / (int64_t(start) - maximum);
  return uint32_t(std::clamp<int64_t>(share, 0, 100));
}

void DrawMeter(HDC dc, const RECT& area, const PRTCONTEXT& c) {
  const int l = area.left, t = area.top, r = area.right, b = area.bottom;
  Fill(dc, l + 1, t + 1, r - 1, b - 1, kWhite);
  Line(dc, GetSysColor(COLOR_BTNSHADOW), l, b - 1, l, t);
  Line(dc, GetSysColor(COLOR_BTNSHADOW), l, t, r, t);
  Line(dc, GetSysColor(COLOR_BTNHIGHLIGHT), r - 1, t, r - 1, b);
  Line(dc, GetSysColor(COLOR_BTNHIGHLIGHT), l, b - 1, r, b - 1);
  const std::optional<uint32_t> share = MeterShare(c.progressStart, c.progressValue, c.progressMax);
  // Without a range the meter remains an empty white frame and shows no status text.
  if (!share) return;
  // The border and a one-pixel gap take two pixels on each side. An area 104 wide leaves 100, so
  // 37 percent fills 37 pixels.
  const int inner = std::max(0, int(r - l) - 4);
  const int done = inner * int(*share) / 100;
  Fill(dc, l + 2, t + 2, l + 2 + done, b - 2, kBlack);
  Fill(dc, l + 2 + done, t + 2, r - 2, b - 2, kWhite);
  WCHAR text[kStatusTextChars];
  LoadStatusText(c, text);
  // The text is combined last, over both the black and the white part.
  BlitInverseText(dc, RECT{l + 2, t + 2, r - 2, b - 2}, text);
}

void DrawPicture(HDC dc, const RECT& area, const PRTCONTEXT& c) {
  if (!c.descriptor) return;
  // The second picture needs both a model marked as animated and an event code that calls for it.
  const bool second = c.descriptor->animated && ShowsSecondPicture(c.deviceState.eventCode);
  auto* bitmap = static_cast<HBITMAP>(
      MonLoadErrorBitmap(Resources(), second ? c.descriptor->secondBitmap : c.descriptor->firstBitmap));
  if (!bitmap) return;
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Centres the picture, but never starts left of the area: 60 pixels in 100 start at 20, while
  // 120 pixels start at 0.
  const int x = std::max(0, int(area.right - area.left - info.bmWidth) / 2);
  const int y = std::max(0, int(area.bottom - area.top - info.bmHeight) / 2);
  BitBlt(dc, area.left + x, area.top + y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

HICON StatusIcon(const PRTCONTEXT& c) {
  if (!c.descriptor) return nullptr;
  const UINT id = NeedsAttention(c.deviceState.eventCode) ? c.descriptor->attentionIcon : c.descriptor->icon;
  // LoadIconW returns a shared icon, so callers must not destroy it.
  return LoadIconW(Resources(), MAKEINTRESOURCEW(id));
}

void DrawSheetIcon(HWND sheet, const PRTCONTEXT& c) {
  if (!Settings().showStatus) return;
  HICON icon = StatusIcon(c);
  if (!icon) return;
  HDC dc = GetDC(sheet);
  DrawIcon(dc, 0, 0, icon);
  ReleaseDC(sheet, dc);
}

void DrawSheetCaption(HWND sheet, const PRTCONTEXT& c) {
  if (!Settings().showStatus || ReadDsmiContext() != 0) return;
  // An idle printer shows its model title; a running procedure replaces it with the status text.
  if (c.procedureState == kProcedureIdle) {
    SetWindowTextW(sheet, c.modelTitle);
    return;
  }
  WCHAR text[kStatusTextChars];
  LoadStatusText(c, text);
  SetWindowTextW(sheet, text);
}

void DrawSheetProgress(HWND sheet, const PRTCONTEXT& c) {
  if (!Settings().showStatus) return;
  RECT client{};
  GetClientRect(sheet, &client);
  const int l = client.left, r = client.right, b = client.bottom, t = b - kSheetBarHeight;
  // Too small a client area gets no bar. With a height of 100 the bar starts at 92: lines take
  // rows 92, 93 and 99, and the fill takes 94 to 98.
  if (r - l < 4 || t < client.top) return;
  HDC dc = GetDC(sheet);
  Line(dc, kWhite, l, t, r, t);
  Line(dc, kDarkGrey, l, t + 1, r, t + 1);
  Line(dc, kLightGrey, l, b - 1, r, b - 1);
  const std::optional<uint32_t> share = MeterShare(c.progressStart, c.progressValue, c.progressMax);
  const int inner = r - l;
  // Unlike the meter, a missing range still draws the bar, as empty; this wipes what an earlier
  // procedure left.
  const int done = share ? inner * int(*share) / 100 : 0;
  Fill(dc, l, t + 2, l + done, b - 1, kBlack);
  Fill(dc, l + done, t + 2, r, b - 1, kLightGrey);
  ReleaseDC(sheet, dc);
}

}  // namespace statmon
