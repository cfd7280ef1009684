/*
 * Registers a window class that draws a percentage bar, and feeds the one in the cable test
 * dialog. Range and position live in the shared dialog state, not in the window, so meters of this
 * class show the same values. Each change of either repaints at once, and painting joins two
 * copies of the meter, in swapped colours, at the edge of the done part. InitUIMeter has to
 * succeed before a dialog holding such a control is created.
 */
#include "status_meter.h"

#include <nt/dialog.h>
#include <nt/gdi.h>

#include "dialog_state.h"

namespace statmon {
namespace {

constexpr int kFontWord = 0;
constexpr UINT kDialogCode = 256;

// The whole meter drawn in one pair of colours into a memory bitmap, so
// that the done part and the rest can each be cut from their own copy.
class MeterImage {
 public:
  MeterImage(HDC dc, int width, int height) : width_(width), height_(height) {
    memory_ = CreateCompatibleDC(dc);
    bitmap_ = CreateCompatibleBitmap(dc, width, height);
    old_ = SelectObject(memory_, bitmap_);
  }
  // The bitmap is selected out first, because GDI does not delete a bitmap that is still selected
  // into a device context.
  ~MeterImage() {
    SelectObject(memory_, old_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
  }
  MeterImage(const MeterImage&) = delete;
  MeterImage& operator=(const MeterImage&) = delete;

  void Draw(HFONT font, const std::u16string& text, COLORREF back, COLORREF fore, bool withText) {
    RECT all{0, 0, width_, height_};
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(memory_, &all, brush);
    DeleteObject(brush);
    if (!withText) return;
    HGDIOBJ oldFont = font ? SelectObject(memory_, font) : nullptr;
    SIZE extent{};
    GetTextExtentPoint32W(memory_, text.c_str(), int(text.size()), &extent);
    SetBkMode(memory_, OPAQUE);
    SetBkColor(memory_, back);
    SetTextColor(memory_, fore);
    TextOutW(memory_, (width_ - extent.cx) / 2, (height_ - extent.cy) / 2, text.c_str(), int(text.size()));
    if (oldFont) SelectObject(memory_, oldFont);
  }
  // An empty or reversed span copies nothing, which covers 0 % and a position beyond the range.
  void CopyTo(HDC dc, int left, int right) const {
    if (right > left) BitBlt(dc, left, 0, right - left, height_, memory_, left, 0, SRCCOPY);
  }

 private:
  int width_, height_;
  HDC memory_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

bool XHeightMeasurable(HDC dc, HFONT font) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE x{};
  const bool ok = GetTextExtentPoint32W(dc, u"X", 1, &x) && x.cy > 0;
  if (old) SelectObject(dc, old);
  return ok;
}

void Paint(HWND meter) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(meter, &ps);
  if (!dc) return;
  DialogState& state = Dialogs();
  // A range of 0 is painted as 0 of 1, which keeps the division below defined and shows 0%.
  const uint16_t range = state.meterRange ? state.meterRange : 1;
  const uint16_t position = state.meterRange ? state.meterPosition : 0;
  RECT r;
  GetClientRect(meter, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The product is taken in 64 bits before dividing: width 200 at position 3 of 8 gives an edge at
  // 75, with the text 37%.
  const int done = int(int64_t{width} * position / range);
  const std::u16string text = MeterText(position, range);
  const COLORREF window = GetSysColor(COLOR_WINDOW), windowText = GetSysColor(COLOR_WINDOWTEXT);
  HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(meter, kFontWord));
  const bool withText = XHeightMeasurable(dc, font);
  // An empty client area needs no bitmaps, but EndPaint must still run to match BeginPaint.
  if (width > 0 && height > 0) {
    MeterImage normal(dc, width, height), inverse(dc, width, height);
    normal.Draw(font, text, window, windowText, withText);
    inverse.Draw(font, text, windowText, window, withText);
    inverse.CopyTo(dc, 0, done);
    normal.CopyTo(dc, done, width);
  }
  EndPaint(meter, &ps);
}

// UpdateWindow paints before returning, so the bar moves even while the caller is not fetching
// messages.
void Repaint(HWND meter) {
  InvalidateRect(meter, nullptr, TRUE);
  UpdateWindow(meter);
}

LRESULT CALLBACK MeterProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  DialogState& state = Dialogs();
  switch (m) {
    case kMeterSetRange:
      // Only the low 16 bits are kept, so a range of 65536 is stored as 0.
      state.meterRange = uint16_t(w);
      Repaint(h);
      return 0;
    case kMeterGetRange: return state.meterRange;
    case kMeterSetPosition:
      state.meterPosition = uint16_t(w);
      Repaint(h);
      return 0;
    case kMeterGetPosition: return state.meterPosition;
    case WM_GETDLGCODE: return kDialogCode;
    case WM_SETFONT: SetWindowLongPtrW(h, kFontWord, LONG_PTR(w)); return 0;
    case WM_GETFONT: return GetWindowLongPtrW(h, kFontWord);
    case WM_PAINT: Paint(h); return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

BOOL InitUIMeter(HINSTANCE instance) {
  WNDCLASSW wc{};
  if (GetClassInfoW(instance, kMeterClass, &wc)) return TRUE;
  wc = WNDCLASSW{};
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MeterProc;
  // One extra pointer-sized slot per window holds the font handle, at offset kFontWord.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.lpszClassName = kMeterClass;
  return RegisterClassW(&wc) != 0;
}

void StatusMeterUpdate(int position, int maximum) {
  HWND dialog = Dialogs().cableTestDialog;
  if (!dialog || !IsWindow(dialog)) return;
  // Position 1 marks a new run: the range is set and the bar cleared first. Later positions reuse
  // that range.
  if (position == 1) {
    SendDlgItemMessageW(dialog, kMeterControl, kMeterSetRange, WPARAM(maximum), 0);
    SendDlgItemMessageW(dialog, kMeterControl, kMeterSetPosition, 0, 0);
  }
  SendDlgItemMessageW(dialog, kMeterControl, kMeterSetPosition, WPARAM(position), 0);
}

std::u16string MeterText(uint16_t position, uint16_t range) {
  if (range == 0) return u"0%";
  // The percentage is rounded down, so 2 of 3 gives 66%.
  const std::string digits = std::to_string(uint32_t{position} * 100 / range);
  return std::u16string(digits.begin(), digits.end()) + u"%";
}

}  // namespace statmon
