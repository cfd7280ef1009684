// Lines, rectangles, pixels and block transfers on display DCs.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "objects.h"

namespace plat::gdi {
namespace {

// Draws straight into the pixel surface behind a display DC. The entry points look up the handle
// with DcOf and return their failure value when it is unknown. Lines and rectangles come down to
// FillLogical and Dot, while BitBlt and StretchBlt first gather their source pixels in a buffer
// and then write them. Coordinates arrive logical and are shifted by the DC's origin when pixels
// are reached.
BOOL Fail() {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Shifts to device coordinates before clipping, since the clip is held in those. A rectangle that
// is empty, inverted or wholly clipped leaves the loops with nothing to do.
void FillLogical(Dc& dc, RECT r, uint32_t pixel) {
  r.left += dc.originX, r.right += dc.originX, r.top += dc.originY, r.bottom += dc.originY;
  r.left = std::max(r.left, dc.clip.left), r.top = std::max(r.top, dc.clip.top);
  r.right = std::min(r.right, dc.clip.right), r.bottom = std::min(r.bottom, dc.clip.bottom);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) dc.target->at(x, y) = pixel;
}

// A pen's dot: width 1 is one pixel; wider pens are squares around it.
void Dot(Dc& dc, int x, int y, int width, uint32_t pixel) {
  if (width <= 1) return dc.Put(x, y, pixel);
  // Odd widths are centred: 3 covers x - 1 to x + 1. Even ones lean left and up: 4 covers x - 2 to
  // x + 1.
  int half = width / 2;
  FillLogical(dc, RECT{x - half, y - half, x - half + width, y - half + width}, pixel);
}

// Bresenham from (x0, y0) up to, not including, (x1, y1).
void Line(Dc& dc, int x0, int y0, int x1, int y1) {
  const auto& pen = dc.pen.object;
  if (!pen || pen->empty) return;
  const uint32_t pixel = Pixel(pen->color);
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  // Leaving out the end point lets joined lines share a corner without drawing it twice; a line of
  // no length draws nothing. From (0, 0) to (3, 1) the dots are (0, 0), (1, 0) and (2, 1).
  while (x0 != x1 || y0 != y1) {
    Dot(dc, x0, y0, pen->width, pixel);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// One ternary operation on 24-bit colours: bit i of the code's middle byte
// says what the minterm (pattern, source, destination) = i gives.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    // SRCCOPY's middle byte 0xCC has bits 2, 3, 6 and 7 set, the minterms where the source bit is
    // 1, so their union is the source itself.
    out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // The complements also set bits above the colour, so these are cut off and the pixel is made
  // opaque.
  return (out & 0x00FFFFFFu) | kOpaque;
}

}  // namespace
}  // namespace plat::gdi

using namespace plat::gdi;

COLORREF WINAPI SetTextColor(HDC handle, COLORREF color) {
  auto dc = DcOf(handle);
  if (!dc) return CLR_INVALID;
  // The swap leaves the previous colour in the parameter, which is what the caller gets back.
  std::swap(dc->textColor, color);
  return color;
}

COLORREF WINAPI SetBkColor(HDC handle, COLORREF color) {
  auto dc = DcOf(handle);
  if (!dc) return CLR_INVALID;
  std::swap(dc->bkColor, color);
  return color;
}

int WINAPI SetBkMode(HDC handle, int mode) {
  auto dc = DcOf(handle);
  // An unknown mode returns 0 and leaves the current one in force.
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  std::swap(dc->bkMode, mode);
  return mode;
}

COLORREF WINAPI SetPixel(HDC handle, int x, int y, COLORREF color) {
  auto dc = DcOf(handle);
  // Inside takes device coordinates, so the origin is added here, while Put below is given the
  // logical ones.
  if (!dc || !dc->Inside(x + dc->originX, y + dc->originY)) return CLR_INVALID;
  dc->Put(x, y, Pixel(color));
  return color & 0x00FFFFFF;
}

COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
  auto dc = DcOf(handle);
  if (!dc || !dc->Inside(x + dc->originX, y + dc->originY)) return CLR_INVALID;
  return ColorOf(dc->target->at(x + dc->originX, y + dc->originY));
}

BOOL WINAPI MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
  auto dc = DcOf(handle);
  if (!dc) return Fail();
  if (previous) *previous = dc->position;
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL WINAPI LineTo(HDC handle, int x, int y) {
  auto dc = DcOf(handle);
  if (!dc) return Fail();
  Line(*dc, dc->position.x, dc->position.y, x, y);
  // The position moves even if the pen draws nothing. The end point itself is left for the next
  // LineTo, which starts on it.
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL WINAPI Rectangle(HDC handle, int left, int top, int right, int bottom) {
  auto dc = DcOf(handle);
  if (!dc) return Fail();
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const auto& brush = dc->brush.object;
  // Right and bottom are exclusive, and the fill stays inside the outline: for (0, 0, 4, 3) the
  // outline spans x 0 to 3 and y 0 to 2, and the fill covers x 1 to 2 at y 1. Filling first lets a
  // wide pen's inner half stay visible.
  if (brush && !brush->empty) FillLogical(*dc, RECT{left + 1, top + 1, right - 1, bottom - 1}, Pixel(brush->color));
  Line(*dc, left, top, right - 1, top);
  Line(*dc, right - 1, top, right - 1, bottom - 1);
  Line(*dc, right - 1, bottom - 1, left, bottom - 1);
  Line(*dc, left, bottom - 1, left, top);
  return TRUE;
}

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
  auto dc = DcOf(handle);
  // A colour index plus one stands for that system colour's brush.
  uintptr_t v = reinterpret_cast<uintptr_t>(brushHandle);
  // COLOR_WINDOW is 5, so a caller passes 6 and gets the brush of colour 5. This must come before
  // ObjectOf, which needs a real brush handle.
  if (v > 0 && v <= 31) brushHandle = GetSysColorBrush(int(v - 1));
  auto brush = ObjectOf(brushHandle, Kind::Brush);
  if (!dc || !rect || !brush) return 0;
  // An empty brush paints nothing but still counts as success.
  if (!brush->empty) FillLogical(*dc, *rect, Pixel(brush->color));
  return 1;
}

int WINAPI FrameRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
  auto dc = DcOf(handle);
  auto brush = ObjectOf(brushHandle, Kind::Brush);
  if (!dc || !rect || !brush) return 0;
  const uint32_t p = Pixel(brush->color);
  const RECT& r = *rect;
  FillLogical(*dc, RECT{r.left, r.top, r.right, r.top + 1}, p);
  FillLogical(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
  FillLogical(*dc, RECT{r.left, r.top, r.left + 1, r.bottom}, p);
  FillLogical(*dc, RECT{r.right - 1, r.top, r.right, r.bottom}, p);
  return 1;
}

BOOL WINAPI BitBlt(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sx, int sy, DWORD rop) {
  auto dest = DcOf(destHandle);
  if (!dest) return Fail();
  // Only this byte selects the operation; the cast drops flags above it such as CAPTUREBLT.
  const uint8_t code = uint8_t(rop >> 16);
  // Operations that read the source need one.
  const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
  auto source = sourceHandle ? DcOf(sourceHandle) : nullptr;
  if (usesSource && !source) return Fail();
  const auto& brush = dest->brush.object;
  // With no brush or an empty one the pattern is black. The colour needs no Pixel call because
  // Rop3 sets the alpha itself.
  const uint32_t pattern = brush && !brush->empty ? brush->color : 0;
  if (width <= 0 || height <= 0) return TRUE;
  // The source is read whole before the destination is written, so a
  // transfer within one bitmap may overlap itself.
  std::vector<uint32_t> from(size_t(width) * size_t(height), kOpaque);
  if (usesSource) {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        int px = sx + i + source->originX, py = sy + j + source->originY;
        // Source pixels beyond the surface keep the buffer's initial opaque black.
        if (px >= 0 && py >= 0 && px < source->target->width && py < source->target->height)
          from[size_t(j) * size_t(width) + size_t(i)] = source->target->at(px, py);
      }
  }
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      int dx = x + i + dest->originX, dy = y + j + dest->originY;
      if (!dest->Inside(dx, dy)) continue;
      uint32_t& d = dest->target->at(dx, dy);
      // The destination's old pixel is an operand as well, so it is read and replaced in the same
      // step.
      d = Rop3(code, pattern, from[size_t(j) * size_t(width) + size_t(i)], d);
    }
  return TRUE;
}

BOOL WINAPI StretchBlt(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sx, int sy,
                       int sourceWidth, int sourceHeight, DWORD rop) {
  auto dest = DcOf(destHandle);
  auto source = DcOf(sourceHandle);
  // The source is needed whatever the operation, as SRCCOPY is the only one accepted.
  if (!dest || !source) return Fail();
  if (rop != SRCCOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return TRUE;
  // Negative extents mirror, as on the original.
  const int w = std::abs(width), h = std::abs(height);
  std::vector<uint32_t> from(size_t(w) * size_t(h), kOpaque);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int ti = width < 0 ? w - 1 - i : i, tj = height < 0 ? h - 1 - j : j;
      // The centre of each destination pixel, mapped into the source.
      int px = sx + int((int64_t(2 * ti + 1) * sourceWidth) / (2 * int64_t(w)));
      int py = sy + int((int64_t(2 * tj + 1) * sourceHeight) / (2 * int64_t(h)));
      px += source->originX, py += source->originY;
      if (px >= 0 && py >= 0 && px < source->target->width && py < source->target->height)
        from[size_t(j) * size_t(w) + size_t(i)] = source->target->at(px, py);
    }
  // A negative width extends left and includes x itself: x 10 with width -4 covers columns 7 to
  // 10.
  const int left = width < 0 ? x + width + 1 : x, top = height < 0 ? y + height + 1 : y;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) dest->Put(left + i, top + j, from[size_t(j) * size_t(w) + size_t(i)]);
  return TRUE;
}

// Stores nothing, since StretchBlt has one way of sampling: a live DC and a non-zero mode get
// COLORONCOLOR as the previous mode, and other calls get 0.
int WINAPI SetStretchBltMode(HDC handle, int mode) { return DcOf(handle) ? (mode ? COLORONCOLOR : 0) : 0; }
