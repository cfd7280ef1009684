// Bitmaps and icons from resources: the bitmap resource is a DIB (a 40-byte
// header, rows bottom first), an icon group lists images of several sizes,
// each a DIB of twice the height with the mask below the colours.
#include <cstdlib>

#include <nt/resource.h>

#include "dib.h"
#include "objects.h"

namespace plat::gdi {
namespace {

// Side wanted by LoadIconW, and by LoadImageW when its width is zero or negative.
constexpr int kIconSide = 32;
constexpr size_t kGroupHeader = 6, kGroupEntry = 14;

// Reads a little-endian word byte by byte, so p needs no alignment: bytes 34 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Hands back a pointer into the loaded resource, so callers read it in place and don't free it.
bool Resource(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const uint8_t** data, size_t* size) {
  HRSRC r = FindResourceW(instance, name, type);
  if (!r) return false;
  *data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  *size = SizeofResource(instance, r);
  return *data != nullptr;
}

std::shared_ptr<Surface> IconFrom(HINSTANCE instance, LPCWSTR name, int want) {
  const uint8_t* group;
  size_t size;
  // The size test comes first because the type and count words lie inside these six bytes.
  if (!Resource(instance, name, RT_GROUP_ICON, &group, &size) || size < kGroupHeader) return nullptr;
  const size_t count = U16(group + 4);
  // Three entries need 6 + 3 * 14 = 48 bytes; a shorter group is refused before the loop reads its
  // entries.
  if (U16(group + 2) != 1 || size < kGroupHeader + count * kGroupEntry || count == 0) return nullptr;
  // The member nearest the size asked for.
  size_t best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = group + kGroupHeader + i * kGroupEntry;
    // One byte can't hold 256, so a stored 0 stands for it.
    int side = e[0] ? e[0] : 256;
    // The strict comparison keeps the earlier entry on a tie: with sides 32 and 48 and 40 wanted,
    // 32 wins if listed first.
    if (std::abs(side - want) < bestDistance) bestDistance = std::abs(side - want), best = i;
  }
  // The last two bytes of an entry hold the id of the separate RT_ICON resource with the pixels.
  const uint16_t id = U16(group + kGroupHeader + best * kGroupEntry + 12);
  const uint8_t* image;
  if (!Resource(instance, MAKEINTRESOURCEW(id), RT_ICON, &image, &size)) return nullptr;
  return ReadDib(image, size, true);
}

// Takes the null surface of a failed load too, so callers can pass a decoder's result straight in.
HGDIOBJ Wrap(std::shared_ptr<Surface> s, Kind kind) {
  if (!s) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->kind = kind;
  o->surface = std::move(s);
  return AddObject(std::move(o));
}

}  // namespace
}  // namespace plat::gdi

using namespace plat::gdi;

HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  const uint8_t* data;
  size_t size;
  if (!Resource(instance, name, RT_BITMAP, &data, &size)) return nullptr;
  return static_cast<HBITMAP>(Wrap(ReadDib(data, size, false), Kind::Bitmap));
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(Wrap(IconFrom(instance, name, kIconSide), Kind::Icon));
}

// The height and flags are ignored, and a bitmap ignores the width as well.
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int, UINT) {
  if (type == IMAGE_BITMAP) return LoadBitmapW(instance, name);
  if (type == IMAGE_ICON) return Wrap(IconFrom(instance, name, width > 0 ? width : kIconSide), Kind::Icon);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL WINAPI DestroyIcon(HICON icon) {
  // The kind check keeps other GDI objects from being deleted through this call.
  if (!ObjectOf(icon, Kind::Icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return DeleteObject(icon);
}

BOOL WINAPI DrawIcon(HDC handle, int x, int y, HICON icon) {
  auto dc = DcOf(handle);
  auto o = ObjectOf(icon, Kind::Icon);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const Surface& s = *o->surface;
  for (int j = 0; j < s.height; ++j)
    for (int i = 0; i < s.width; ++i) {
      int dx = x + i + dc->originX, dy = y + j + dc->originY;
      // Must precede at(), which is given these coordinates without another check here.
      if (!dc->Inside(dx, dy)) continue;
      uint32_t src = s.pixels[size_t(j) * size_t(s.width) + size_t(i)], a = src >> 24;
      if (a == 0) continue;
      uint32_t& d = dc->target->at(dx, dy);
      uint32_t out = kOpaque;
      for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sc = (src >> shift) & 0xFF, dcv = (d >> shift) & 0xFF;
        // Adding 127 rounds the division: source 255 over 0 at alpha 128 gives 32767 / 255 = 128.
        out |= ((sc * a + dcv * (255 - a) + 127) / 255) << shift;
      }
      d = out;
    }
  return TRUE;
}
