// Device-independent bitmaps of resources, read with every size checked.
#include "dib.h"

#include <cstdlib>

namespace plat::gdi {
namespace {

// Turns the bytes of an uncompressed 24- or 32-bit bitmap into a Surface, top row first. ReadDib
// checks the header, works out how many bytes the rows and any icon mask need, and only then
// allocates and copies pixels.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int kMaxSide = 16384;

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::shared_ptr<Surface> ReadDib(const uint8_t* p, size_t size, bool icon) {
  if (size < kInfoHeaderSize || U32(p) < kInfoHeaderSize || U32(p) > size) return nullptr;
  const int32_t width = int32_t(U32(p + 4)), rawHeight = int32_t(U32(p + 8));
  const uint16_t bits = U16(p + 14);
  const uint32_t compression = U32(p + 16);
  // The height limit is doubled because an icon's height counts its mask rows too.
  if (width <= 0 || width > kMaxSide || rawHeight == 0 || std::abs(rawHeight) > 2 * kMaxSide || compression != 0 ||
      (bits != 24 && bits != 32))
    return nullptr;
  const bool bottomUp = rawHeight > 0;
  const int height = icon ? std::abs(rawHeight) / 2 : std::abs(rawHeight);
  // An icon of stored height 1 halves to 0 and is refused here.
  if (height <= 0) return nullptr;
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, giving 12 bytes.
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  const size_t maskStride = (size_t(width) + 31) / 32 * 4;
  // The header's own size is where the colour rows start. A 32 by 32 icon of 24 bits with a
  // 40-byte header needs 40 + 3072 + 128 = 3240 bytes.
  const size_t colours = U32(p), need = colours + stride * size_t(height) + (icon ? maskStride * size_t(height) : 0);
  if (need > size) return nullptr;
  auto s = std::make_shared<Surface>(width, height);
  for (int y = 0; y < height; ++y) {
    const int row = bottomUp ? height - 1 - y : y;
    const uint8_t* in = p + colours + stride * size_t(row);
    const uint8_t* mask = p + colours + stride * size_t(height) + maskStride * size_t(row);
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = in + size_t(x) * (bits / 8);
      uint32_t alpha = bits == 32 && icon ? px[3] : 0xFF;
      // The mask's leftmost pixel is the top bit of its byte, and a set bit overrides the pixel's
      // own alpha.
      if (icon && ((mask[x / 8] >> (7 - x % 8)) & 1)) alpha = 0;
      // The file stores blue, green, red; the surface keeps red in the lowest byte, as a COLORREF
      // does.
      s->at(x, y) = uint32_t(px[2]) | uint32_t(px[1]) << 8 | uint32_t(px[0]) << 16 | alpha << 24;
    }
  }
  return s;
}

}  // namespace plat::gdi
