// Bitmap resources: a 40-byte header and uncompressed rows of 24 or 32
// bits, bottom row first (or top first for a negative height). Icon images
// have twice the height: the colour rows, then a 1-bit mask (set where the
// icon is transparent). Resources come from modules, so every size is
// checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "objects.h"

namespace plat::gdi {

// The picture, or null for bytes that are not such a bitmap. Icons keep
// their alpha (0 where the mask is set); bitmaps are opaque.
std::shared_ptr<Surface> ReadDib(const uint8_t* bytes, size_t size, bool icon);

}  // namespace plat::gdi
