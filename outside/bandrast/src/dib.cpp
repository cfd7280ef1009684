/*
 * Turns a caller's packed bitmap header into a checked DibInfo: the fields are read in their
 * stored order, unsupported forms are refused, and only then are the stride and colour table
 * derived. The caller's struct is written on success alone.
 */
#include "dib.h"

#include "bytes.h"

namespace bandrast {

namespace {
constexpr uint32_t kMinHeader = 40;
constexpr uint32_t kMaxHeader = 124;  // the longest header form
}

bool ReadDibInfo(const void* bitmapInfo, DibInfo* out) {
  if (!bitmapInfo) return false;
  const auto* bytes = static_cast<const uint8_t*>(bitmapInfo);
  ByteReader r(bytes, kMinHeader);
  const uint32_t size = r.U32();
  DibInfo d;
  d.width = int32_t(r.U32());
  const int32_t height = int32_t(r.U32());
  const uint16_t planes = r.U16();
  d.bitCount = r.U16();
  d.compression = r.U32();
  d.sizeImage = r.U32();
  r.U32();
  r.U32();
  const uint32_t used = r.U32();
  if (size < kMinHeader || size > kMaxHeader || planes != 1) return false;
  // The lower bound on height also keeps the negation below from overflowing.
  if (d.width <= 0 || d.width > kMaxDibSide || height == 0 || height < -kMaxDibSide || height > kMaxDibSide)
    return false;
  d.topDown = height < 0;
  d.height = height < 0 ? -height : height;
  switch (d.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    default: return false;
  }
  if (d.compression == kDibRle8 ? d.bitCount != 8 : d.compression == kDibRle4 ? d.bitCount != 4
                                                                               : d.compression != kDibRgb)
    return false;
  // Compressed rows run from the bottom, and their bytes are bounded by the
  // image size only.
  if (d.compression != kDibRgb && (d.topDown || d.sizeImage == 0)) return false;
  // Rounds the row's bits up to whole 32-bit words: 33 pixels of 1 bit give 64 / 32 = 2 words, so
  // 8 bytes.
  d.stride = ((uint32_t(d.width) * d.bitCount + 31) / 32) * 4;
  if (d.bitCount <= 8) {
    const uint32_t full = 1u << d.bitCount;
    d.colours = used == 0 || used > full ? full : used;
    // Points into the caller's memory, past the header's stated size, so that memory must outlive
    // the DibInfo.
    d.table = bytes + size;
  }
  *out = d;
  return true;
}

// Widened before multiplying: 196608-byte rows times 65535 rows exceed 32 bits.
uint64_t DibRowBytes(const DibInfo& dib) { return uint64_t(dib.stride) * uint64_t(dib.height); }

}  // namespace bandrast
