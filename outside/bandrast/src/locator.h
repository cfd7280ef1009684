// The locator: the last spool write of a plane, telling where the earlier
// writes (the list's segments, in pieces of at most 65535 bytes) lie.
//
// Bytes, little-endian: u32 "BRL1", u32 locator length, u8 format,
// u8 rotated, u16 plane code, i16 width, i16 height, u16 bands, u16 band
// height, u16 last band height, u8 x pattern factor, u8 y pattern factor,
// u32 objects, u32 segments, u64 held-list key (0: none), per segment
// (u32 length, u32 pieces; no pieces: held in memory under the key), u32
// pieces, per piece (u32 offset, u32 length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "pages.h"

namespace bandrast {

inline constexpr uint32_t kLocatorMagic = 0x314C5242;
inline constexpr size_t kLocatorHeader = 40;
inline constexpr uint32_t kMaxWrite = 65535;

size_t LocatorSize(uint32_t segments, uint32_t pieces);

struct LocatorHeader {
  Geometry geometry;
  uint32_t length = 0;
  uint32_t objects = 0;
  uint32_t segments = 0;
  uint64_t heldKey = 0;
};

void WriteLocatorHeader(uint8_t* out, const LocatorHeader& header);
// False when the bytes are no locator header.
bool ReadLocatorHeader(const uint8_t* data, size_t size, LocatorHeader* out);

bool SameGeometry(const Geometry& a, const Geometry& b);

}  // namespace bandrast
