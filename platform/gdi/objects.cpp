// Display objects, DCs, system colours and device capabilities.
#include "objects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <plat/handles.h>
#include <nt/dialog.h>
#include <plat/root.h>

#include "../user/windows.h"

namespace plat::gdi {
namespace {

// Allocated on first use and never deleted, so handles still resolve in code that runs while the
// process exits.
HandleTable<Object>& Objects() {
  static auto* t = new HandleTable<Object>(0x04000004, 4, 0x04FFFFFC);
  return *t;
}

HandleTable<Dc>& Dcs() {
  static auto* t = new HandleTable<Dc>(0x05000004, 4, 0x05FFFFFC);
  return *t;
}

// The classic colours of the desktop the system was written for.
constexpr COLORREF kSysColors[] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
};
// Taken from the array itself, so the range checks in GetSysColor and GetSysColorBrush follow when
// a colour is added.
constexpr int kSysColorCount = int(sizeof(kSysColors) / sizeof(kSysColors[0]));

// The 16 colours of the standard palette.
constexpr COLORREF kVga[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

constexpr int kScreenWidth = 1024, kScreenHeight = 768, kDpi = 96;
// Stock objects by index; the one unused index holds the 1 by 1 bitmap of
// new memory DCs.
constexpr int kStockSlots = 18, kDefaultBitmapSlot = 16;

// The handles in objects are written once, inside InitStock, and only read afterwards, so they
// need no lock. sysBrushes grows on demand and is guarded by mu.
struct Stock {
  HGDIOBJ objects[kStockSlots] = {};
  std::map<int, HGDIOBJ> sysBrushes;
  std::mutex mu;
};

Stock& S() {
  static auto* s = new Stock();
  return *s;
}

// The flag is set before the object gets its handle; DeleteObject looks at it and leaves such
// objects in the table.
HGDIOBJ MakeStock(std::shared_ptr<Object> o) {
  o->stock = true;
  return AddObject(std::move(o));
}

std::shared_ptr<Object> MakeBrush(COLORREF c, bool empty = false) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Brush;
  o->color = c;
  o->empty = empty;
  return o;
}

// A width of 0 or less becomes 1, so a pen that is not empty covers at least one pixel.
std::shared_ptr<Object> MakePen(COLORREF c, int width, bool empty = false) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Pen;
  o->color = c;
  o->width = std::max(width, 1);
  o->empty = empty;
  return o;
}

std::shared_ptr<Object> MakeFont(const LOGFONTW& f) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Font;
  o->font = f;
  return o;
}

// Must run before the slots are read; NewDc, DefaultBitmap and GetStockObject each call it first.
// call_once makes a second thread wait until the whole table is filled. Slots not assigned here
// stay null.
void InitStock() {
  static std::once_flag once;
  std::call_once(once, [] {
    HGDIOBJ* s = S().objects;
    s[WHITE_BRUSH] = MakeStock(MakeBrush(RGB(255, 255, 255)));
    s[LTGRAY_BRUSH] = MakeStock(MakeBrush(RGB(192, 192, 192)));
    s[GRAY_BRUSH] = MakeStock(MakeBrush(RGB(128, 128, 128)));
    s[DKGRAY_BRUSH] = MakeStock(MakeBrush(RGB(64, 64, 64)));
    s[BLACK_BRUSH] = MakeStock(MakeBrush(RGB(0, 0, 0)));
    s[NULL_BRUSH] = MakeStock(MakeBrush(0, true));
    s[WHITE_PEN] = MakeStock(MakePen(RGB(255, 255, 255), 1));
    s[BLACK_PEN] = MakeStock(MakePen(RGB(0, 0, 0), 1));
    s[NULL_PEN] = MakeStock(MakePen(0, 1, true));
    LOGFONTW system = DefaultFont();
    system.lfWeight = FW_BOLD;
    s[SYSTEM_FONT] = MakeStock(MakeFont(system));
    s[DEFAULT_GUI_FONT] = MakeStock(MakeFont(DefaultFont()));
    auto bitmap = std::make_shared<Object>();
    bitmap->kind = Kind::Bitmap;
    bitmap->surface = std::make_shared<Surface>(1, 1);
    s[kDefaultBitmapSlot] = MakeStock(bitmap);
  });
}

HGDIOBJ DefaultBitmap() {
  InitStock();
  return S().objects[kDefaultBitmapSlot];
}

Selected Selection(HGDIOBJ handle) { return Selected{handle, ObjectOf(handle)}; }

// Gives a DC its starting pen, brush and font but no target. The caller sets target and clip
// before handing it to AddDc; until then the clip is empty, so Dc::Put writes nothing.
std::shared_ptr<Dc> NewDc() {
  InitStock();
  auto dc = std::make_shared<Dc>();
  dc->pen = Selection(S().objects[BLACK_PEN]);
  dc->brush = Selection(S().objects[WHITE_BRUSH]);
  dc->font = Selection(S().objects[SYSTEM_FONT]);
  return dc;
}

// The squared distance in RGB space. The root is not needed to compare two distances, and the
// largest sum, 3 * 255 * 255, fits an int easily.
int Distance(COLORREF a, COLORREF b) {
  int dr = int(GetRValue(a)) - int(GetRValue(b)), dg = int(GetGValue(a)) - int(GetGValue(b)),
      db = int(GetBValue(a)) - int(GetBValue(b));
  return dr * dr + dg * dg + db * db;
}

// The 256-colour palette: the 6-level cube and the 20 reserved colours.
std::vector<COLORREF> Palette256() {
  // 16 standard colours, 4 more and 6 * 6 * 6 = 216 of the cube make 236 entries. The cube repeats
  // some of the first 16, such as black and white; GetNearestColor keeps the earlier one on a tie.
  std::vector<COLORREF> p(std::begin(kVga), std::end(kVga));
  for (COLORREF c : {RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164)}) p.push_back(c);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back(RGB(r * 51, g * 51, b * 51));
  return p;
}

}  // namespace

std::shared_ptr<Object> ObjectOf(HGDIOBJ handle) { return Objects().Get(HandleToUlong(handle)); }

// A live handle of another kind gives null just as a dead one does, so callers need a single check
// before they use the fields of that kind.
std::shared_ptr<Object> ObjectOf(HGDIOBJ handle, Kind kind) {
  auto o = ObjectOf(handle);
  return o && o->kind == kind ? o : nullptr;
}

// The table's 0 means that no handle could be given. It becomes a null handle with the last error
// set, and the object is freed if nobody else holds it.
HGDIOBJ AddObject(std::shared_ptr<Object> object) {
  uint32_t v = Objects().Add(std::move(object));
  if (!v) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return v ? UlongToHandle(v) : nullptr;
}

std::shared_ptr<Dc> DcOf(HDC handle) { return Dcs().Get(HandleToUlong(handle)); }

HDC AddDc(std::shared_ptr<Dc> dc) {
  uint32_t v = Dcs().Add(std::move(dc));
  if (!v) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return v ? static_cast<HDC>(UlongToHandle(v)) : nullptr;
}

// Drops only the table's reference: a Dc that a caller still holds from DcOf lives until that
// pointer goes. Removing the same handle again gives false.
bool RemoveDc(HDC handle) { return Dcs().Remove(HandleToUlong(handle)) != nullptr; }

// Values other than 16 and 256 count as true colour, so callers have three cases to handle: 0, 16
// and 256.
int DisplayColors() {
  long n = machine::GetInt("DisplayColors", 0);
  return n == 16 || n == 256 ? int(n) : 0;
}

LOGFONTW DefaultFont() {
  LOGFONTW f{};
  // 8 * 96 / 72 is 10.67, rounded to 11. The minus sign asks for the height of the characters
  // rather than of the whole cell.
  f.lfHeight = -11;  // 8 points at 96 dots per inch
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"DejaVu Sans";
  // Copies 12 units, the 11 letters and the terminator; the rest of the name is already zero.
  std::memcpy(f.lfFaceName, face, sizeof(face));
  return f;
}

// The framebuffers of top-level windows, by handle.
namespace {
std::mutex gFramesMu;
std::map<uint32_t, std::shared_ptr<Surface>>& Frames() {
  static auto* m = new std::map<uint32_t, std::shared_ptr<Surface>>();
  return *m;
}
}  // namespace

// Window DCs of one top-level window share this surface, which is how a parent and its children
// end up on one picture. A change of client size makes a new surface filled with the button face,
// so the old drawing is lost and the window has to be painted again. A DC opened earlier keeps the
// old surface and draws there.
std::shared_ptr<Surface> FramebufferOf(HWND top) {
  RECT r{};
  GetClientRect(top, &r);
  // A window with an empty client area still gets a 1 by 1 surface, so there is always a pixel to
  // address.
  int w = std::max<int>(r.right, 1), h = std::max<int>(r.bottom, 1);
  std::lock_guard<std::mutex> lock(gFramesMu);
  auto& f = Frames()[HandleToUlong(top)];
  if (!f || f->width != w || f->height != h) f = std::make_shared<Surface>(w, h, Pixel(kSysColors[COLOR_BTNFACE]));
  return f;
}

// Drops the map's reference only; a DC still open on the surface keeps it alive.
void ForgetFramebuffer(uint32_t hwnd) {
  std::lock_guard<std::mutex> lock(gFramesMu);
  Frames().erase(hwnd);
}

}  // namespace plat::gdi

using namespace plat::gdi;

HGDIOBJ WINAPI GetStockObject(int index) {
  InitStock();
  if (index < 0 || index >= kStockSlots || index == kDefaultBitmapSlot) return nullptr;
  return S().objects[index];
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  auto o = ObjectOf(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success without removing anything, because the handle is shared by all users of the
  // stock object.
  if (o->stock) return TRUE;
  Objects().Remove(HandleToUlong(object));  // a DC that selects it keeps the object until it is replaced
  return TRUE;
}

// The kind of the object picks the slot, and the handle it replaces is returned so that the caller
// can select it back. Selecting a bitmap also moves the DC's target and clip to that bitmap's
// surface, so drawing goes there from then on. Icons cannot be selected and give null.
HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
  auto dc = DcOf(handle);
  auto o = ObjectOf(object);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Selected* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen: slot = &dc->pen; break;
    case Kind::Brush: slot = &dc->brush; break;
    case Kind::Font: slot = &dc->font; break;
    case Kind::Bitmap:
      if (dc->window) return nullptr;  // only memory DCs hold bitmaps
      slot = &dc->bitmap;
      dc->target = o->surface;
      dc->clip = RECT{0, 0, o->surface->width, o->surface->height};
      break;
    case Kind::Icon: return nullptr;
  }
  HGDIOBJ old = slot->handle;
  *slot = Selected{object, o};
  return old;
}

// A null out asks for the size needed. Otherwise a buffer smaller than the structure gives 0 and
// is left untouched, and a larger one is filled only as far as the structure goes. Brushes and
// icons give 0.
int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  auto o = ObjectOf(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Bitmap: {
      if (!out) return int(sizeof(BITMAP));
      if (size < int(sizeof(BITMAP))) return 0;
      // Surfaces hold 4 bytes a pixel without padding, so a bitmap 10 wide reports rows of 40
      // bytes. The pixels themselves are not exposed: the bits pointer is null.
      BITMAP b{0, o->surface->width, o->surface->height, o->surface->width * 4, 1, 32, nullptr};
      std::memcpy(out, &b, sizeof b);
      return int(sizeof b);
    }
    case Kind::Pen: {
      if (!out) return int(sizeof(LOGPEN));
      if (size < int(sizeof(LOGPEN))) return 0;
      LOGPEN p{UINT(o->empty ? PS_NULL : PS_SOLID), POINT{o->width, 0}, o->color};
      std::memcpy(out, &p, sizeof p);
      return int(sizeof p);
    }
    case Kind::Font:
      if (!out) return int(sizeof(LOGFONTW));
      if (size < int(sizeof(LOGFONTW))) return 0;
      std::memcpy(out, &o->font, sizeof(LOGFONTW));
      return int(sizeof(LOGFONTW));
    default: return 0;
  }
}

// Only PS_NULL is told apart; other styles are kept as a solid pen, which is also how GetObjectW
// reports them.
HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  return static_cast<HPEN>(AddObject(MakePen(color, width, style == PS_NULL)));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(AddObject(MakeBrush(color))); }

// One brush for each index, made on first request and returned again afterwards. It is marked
// stock, so a caller's DeleteObject does not take it from the others. If no handle could be made
// the entry stays null and the next call tries again.
HBRUSH WINAPI GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  std::lock_guard<std::mutex> lock(S().mu);
  auto& b = S().sysBrushes[index];
  if (!b) b = MakeStock(MakeBrush(kSysColors[index]));
  return static_cast<HBRUSH>(b);
}

// The DC is not consulted, since surfaces are 32-bit whatever the display. The limit on each side
// keeps the largest bitmap at 16384 * 16384 * 4 bytes, 1 GiB. A new bitmap is opaque black, the
// Surface default.
HBITMAP WINAPI CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->kind = Kind::Bitmap;
  o->surface = std::make_shared<Surface>(width, height);
  return static_cast<HBITMAP>(AddObject(std::move(o)));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HFONT>(AddObject(MakeFont(*font)));
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW f{height, width, escapement, orientation, weight, BYTE(italic), BYTE(underline), BYTE(strikeOut),
             BYTE(charSet), BYTE(outPrecision), BYTE(clipPrecision), BYTE(quality), BYTE(pitchAndFamily), {}};
  LOGFONTW def = DefaultFont();
  // A missing or empty name takes the default face. Other names are cut to LF_FACESIZE - 1 units,
  // and the zeroed array supplies the terminator.
  if (!face || !*face) std::memcpy(f.lfFaceName, def.lfFaceName, sizeof f.lfFaceName);
  else for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) f.lfFaceName[i] = face[i];
  if (f.lfHeight == 0) f.lfHeight = def.lfHeight;
  return CreateFontIndirectW(&f);
}

// A memory DC starts on the shared 1 by 1 bitmap with a clip to match, so it has little to draw on
// until SelectObject gives it a real one.
HDC WINAPI CreateCompatibleDC(HDC) {
  auto dc = NewDc();
  dc->bitmap = Selection(DefaultBitmap());
  dc->target = dc->bitmap.object->surface;
  dc->clip = RECT{0, 0, 1, 1};
  return AddDc(std::move(dc));
}

// Makes a new DC on each call, to be given back with ReleaseDC. A null window draws on one
// screen-sized surface shared by all such DCs; a window draws on its top-level window's
// framebuffer, shifted by the origin and cut by its ancestors.
HDC WINAPI GetDC(HWND window) {
  auto dc = NewDc();
  if (!window) {
    static auto screen = std::make_shared<Surface>(kScreenWidth, kScreenHeight, Pixel(kSysColors[COLOR_BACKGROUND]));
    dc->target = screen;
    dc->clip = RECT{0, 0, kScreenWidth, kScreenHeight};
    return AddDc(std::move(dc));
  }
  auto w = plat::user::LocalWindow(HandleToUlong(window));
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Walk up to the top-level window: the origin and the clip of each
  // ancestor's client area on its picture.
  RECT clip{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  int ox = 0, oy = 0;
  auto at = w;
  // A child at (10, 20), 100 by 50, in a top-level window of 80 by 60: the origin becomes (10,
  // 20), the clip moves to (10, 20)-(110, 70) and is cut to (10, 20)-(80, 60). The shift comes
  // before the cut because the parent's bounds are in the parent's coordinates.
  while ((at->style & WS_CHILD) && at->parent) {
    auto parent = plat::user::LocalWindow(at->parent);
    if (!parent) break;
    ox += at->rect.left, oy += at->rect.top;
    clip.left += at->rect.left, clip.right += at->rect.left, clip.top += at->rect.top, clip.bottom += at->rect.top;
    RECT p{0, 0, parent->rect.right - parent->rect.left, parent->rect.bottom - parent->rect.top};
    clip.left = std::max(clip.left, p.left), clip.top = std::max(clip.top, p.top);
    clip.right = std::min(clip.right, p.right), clip.bottom = std::min(clip.bottom, p.bottom);
    at = parent;
  }
  dc->target = FramebufferOf(plat::user::HwndOf(at->hwnd));
  dc->originX = ox, dc->originY = oy;
  clip.right = std::min<LONG>(clip.right, dc->target->width), clip.bottom = std::min<LONG>(clip.bottom, dc->target->height);
  clip.left = std::max<LONG>(clip.left, 0), clip.top = std::max<LONG>(clip.top, 0);
  // A child wholly outside an ancestor leaves the edges crossed; they are brought together so the
  // clip is plainly empty.
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  dc->clip = clip;
  dc->window = window;
  // A font that was never set or has been deleted leaves the system font from NewDc in place.
  if (auto font = ObjectOf(w->font, Kind::Font)) dc->font = Selected{w->font, font};
  return AddDc(std::move(dc));
}

int WINAPI ReleaseDC(HWND, HDC dc) { return RemoveDc(dc) ? 1 : 0; }

// No update region is kept: the rectangle to paint is the whole client area each time, and fErase
// stays zero.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  HDC dc = GetDC(window);
  if (!dc || !paint) return dc;
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  GetClientRect(window, &paint->rcPaint);
  return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint) ReleaseDC(window, paint->hdc);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  if (!DcOf(dc)) return 0;  // printer DCs answer nothing the system asks of them
  const int colors = DisplayColors();
  switch (index) {
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    // Millimetres from pixels, with 25.4 to the inch scaled by 10 to stay in integers: 1024 * 254
    // / 960 gives 270, and the height 203.
    case HORZSIZE: return kScreenWidth * 254 / (kDpi * 10);
    case VERTSIZE: return kScreenHeight * 254 / (kDpi * 10);
    case LOGPIXELSX:
    case LOGPIXELSY: return kDpi;
    case BITSPIXEL: return colors == 16 ? 4 : colors == 256 ? 8 : 32;
    case PLANES: return 1;
    // With 256 colours the answer is the 20 reserved ones, while SIZEPALETTE reports all 256; true
    // colour answers -1.
    case NUMCOLORS: return colors == 16 ? 16 : colors == 256 ? 20 : -1;
    case SIZEPALETTE: return colors == 256 ? 256 : 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | (colors == 256 ? RC_PALETTE : 0);
  }
  return 0;
}

DWORD WINAPI GetSysColor(int index) { return index >= 0 && index < kSysColorCount ? kSysColors[index] : 0; }

// In true colour each colour is its own nearest. Otherwise the palette is searched in full:
// RGB(200, 200, 200) gives 192, 192, 192 with 16 colours (distance 192) and 204, 204, 204 from the
// cube with 256 (distance 48).
COLORREF WINAPI GetNearestColor(HDC dc, COLORREF color) {
  if (!DcOf(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  color &= 0x00FFFFFF;
  const int colors = DisplayColors();
  if (colors == 0) return color;
  static const std::vector<COLORREF> p256 = Palette256();
  const COLORREF* p = colors == 16 ? kVga : p256.data();
  const size_t n = colors == 16 ? 16 : p256.size();
  COLORREF best = p[0];
  for (size_t i = 1; i < n; ++i)
    if (Distance(p[i], color) < Distance(best, color)) best = p[i];
  return best;
}
