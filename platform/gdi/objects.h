// Display GDI objects and DCs: pens, brushes, bitmaps, fonts and icons in
// one handle table; DCs in another. Pixels are 32-bit words laid out as a
// COLORREF with alpha on top (red in the low byte), so a surface's bytes
// are RGBA in memory order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nt/gdi.h>

namespace plat::gdi {

struct Surface {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  Surface(int w, int h, uint32_t fill = 0xFF000000u) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline constexpr uint32_t kOpaque = 0xFF000000u;
inline uint32_t Pixel(COLORREF c) { return (c & 0x00FFFFFFu) | kOpaque; }
inline COLORREF ColorOf(uint32_t pixel) { return pixel & 0x00FFFFFFu; }

enum class Kind { Pen, Brush, Bitmap, Font, Icon };

struct Object {
  Kind kind;
  bool stock = false;
  COLORREF color = 0;       // pens and brushes
  bool empty = false;       // the null pen and brush
  int width = 1;            // pens
  std::shared_ptr<Surface> surface;  // bitmaps and icons (icons keep alpha)
  LOGFONTW font{};          // fonts
};

std::shared_ptr<Object> ObjectOf(HGDIOBJ handle);
std::shared_ptr<Object> ObjectOf(HGDIOBJ handle, Kind kind);
HGDIOBJ AddObject(std::shared_ptr<Object> object);

// An object selected into a DC: the DC keeps it alive, so an object
// deleted while selected still draws until it is replaced.
struct Selected {
  HGDIOBJ handle = nullptr;
  std::shared_ptr<Object> object;
};

struct Dc {
  std::shared_ptr<Surface> target;
  int originX = 0, originY = 0;  // where the DC's (0, 0) lies on the target
  RECT clip{};                    // on the target
  HWND window = nullptr;          // window DCs
  Selected pen, brush, font, bitmap;
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  POINT position{};

  bool Inside(int x, int y) const { return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom; }
  // Sets a pixel given in logical (DC) coordinates, when inside the clip.
  void Put(int x, int y, uint32_t pixel) {
    x += originX, y += originY;
    if (Inside(x, y)) target->at(x, y) = pixel;
  }
};

std::shared_ptr<Dc> DcOf(HDC handle);
HDC AddDc(std::shared_ptr<Dc> dc);
bool RemoveDc(HDC handle);

// The picture of a top-level window, sized to it (made or resized on use).
std::shared_ptr<Surface> FramebufferOf(HWND topLevel);
void ForgetFramebuffer(uint32_t hwnd);
// Paints a window and its visible descendants onto its top-level window's
// picture, as a screen would show them.
void PaintTree(HWND window);

// Where a pointer lands on the controls as they are drawn (client
// coordinates): the list box's item (-1 none), the slider's nearest
// position, the up-down's step (+1 upper half, -1 lower); and the height
// of a line of a list box or an edit in its font.
int ListLineHeight(HWND list);
int ListItemAt(HWND list, POINT client);
int SliderPositionAt(HWND slider, POINT client);
int UpDownStepAt(HWND upDown, POINT client);

// The parts of an edit or a list box as they are drawn (client
// coordinates): the vertical scroll bar inside the border (empty when none
// shows), the rectangle a multi-line edit lays its text out in, and the
// rows of a list.
RECT ScrollBarRect(HWND control);
RECT EditTextRect(HWND edit);
RECT ListRowsRect(HWND list);
// What a press on the scroll bar asks: a WM_VSCROLL code (SB_LINEUP at the
// upper arrow, SB_PAGEUP on the track above the thumb, SB_THUMBTRACK on
// the thumb, with `grab` the pixels from the thumb's top...), -1 off the
// bar or when it cannot scroll.
int ScrollCodeAt(HWND control, POINT client, int* grab);
// The first line that puts the thumb's top `grab` pixels above the point.
int ScrollFirstAt(HWND control, POINT client, int grab);

// The display's palette size from the root (0 true colour, 16 or 256).
int DisplayColors();

// Text with a font object on a DC (text.cpp).
struct TextLayout {
  int width = 0, height = 0, ascent = 0;
};
bool MeasureText(const LOGFONTW& font, std::u16string_view text, TextLayout* out);
// Draws at the top-left corner (x, y), in the DC's text colour.
bool DrawTextRun(Dc& dc, const LOGFONTW& font, int x, int y, std::u16string_view text);
// The lines of a text as DrawTextW lays them out in a width with the format.
std::vector<std::u16string> TextLines(const LOGFONTW& font, std::u16string_view text, UINT format, int width);

// The font used when a DC has none selected.
LOGFONTW DefaultFont();
LOGFONTW FontOfDc(const Dc& dc);

}  // namespace plat::gdi
