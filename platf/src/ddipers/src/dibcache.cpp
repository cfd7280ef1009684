// The DIB band cache. Held rows are bottom-up: the first row in the buffer
// is the bottom row of the merged image. Bands added above go after the held
// rows (growth 1); bands added below go before them, so the held rows move
// to the end of the buffer first (growth 2).
#include "ddi_dibcache.h"

#include <algorithm>
#include <cstring>

#include <page_data.h>

#include "ddi_bandcontrol.h"
#include "ddi_bandengine.h"
#include "ddi_context.h"
#include "ddi_driverwords.h"
#include "ddi_goobjects.h"
#include "ddi_page.h"
#include "ddi_results.h"
#include "ddi_routing.h"

namespace {

// Joins bitmap bands that touch vertically into one image in a fixed buffer and draws it with a
// single DDIStretchDIBits call. StretchDIBits answers 1 when it takes a band; when it answers 0
// nothing is held any more and the caller draws the band itself. Flush draws the merged image and
// empties the cache, and the destructor flushes too. Other drawing has to call FlushDIBCache first
// to keep the order on the page.
uint64_t Stride(const DdiBitmapInfo* info) {
  return (uint64_t(info->bitCount) * uint32_t(info->width) + 31) / 32 * 4;
}

// Colour-table entries compared and kept: never more than 256.
uint32_t TableEntries(uint32_t clrUsed, uint16_t bitCount) {
  if (bitCount >= 24) return 0;
  uint32_t n = clrUsed;
  // A count of 0 means the full table for the depth, such as 16 entries at 4 bits; depths from 9
  // to 23 then give none.
  if (n == 0) n = bitCount <= 1 ? 2 : bitCount <= 4 ? 16 : bitCount <= 8 ? 256 : 0;
  return std::min<uint32_t>(n, 256);
}

bool SameMode(const DRAWMODE* a, const DRAWMODE& held) {
  // A missing mode counts as a zeroed one, which is also how the first band stores it.
  DRAWMODE none{};
  return std::memcmp(a ? a : &none, &held, sizeof(DRAWMODE)) == 0;
}

}  // namespace

// On failure buffer_ stays null, the code goes out through result, and StretchDIBits refuses every
// band.
DIBCACHE::DIBCACHE(DeviceContext* dc, unsigned long size, LONG* result) : dc_(dc) {
  LONG r = 0;
  buffer_ = static_cast<uint8_t*>(DdiGeneralAlloc(dc, ULONG(size), &r));
  if (!buffer_ && r == 0) r = -3;
  if (buffer_) size_ = size;
  if (result) *result = buffer_ ? 0 : r;
}

DIBCACHE::~DIBCACHE() {
  Flush();
  if (buffer_) DdiGeneralFree(dc_, buffer_);
  buffer_ = nullptr;
  size_ = 0;
}

// The merged image is drawn without a clip, so a band that the clip would cut may not be held. A
// clip edge at or beyond the printable size does not count: with a width of 5000, a clip ending at
// 5000 cuts nothing even if the band reaches 5100.
bool DIBCACHE::Clipped(const QZRECT* clip, int16_t dx, int16_t dy, int16_t dw, int16_t dh) const {
  if (!clip) return false;
  int32_t width = 32767;
  int32_t height = 32767;
  if (const PUBLICPAGEDATA* pd = dc_->pageData) {
    width = int32_t(pd->gdiFormat[0]) - pd->gdiFormat[6] - pd->gdiFormat[7];
    height = int32_t(pd->gdiFormat[1]) - pd->gdiFormat[8] - pd->gdiFormat[9];
  }
  int32_t right = int32_t(dx) + dw;
  int32_t bottom = int32_t(dy) + dh;
  return (clip->left != 0 && clip->left > dx) || (clip->right < right && clip->right < width) ||
         (clip->top != 0 && clip->top > dy) || (clip->bottom < bottom && clip->bottom < height);
}

// A band joins when it matches the held image in format, colours, mode, operation and brush, and
// touches it. With 50 rows held at 200, a band of 20 rows fits at 180 above or at 250 below.
bool DIBCACHE::Compatible(int16_t dx, int16_t dy, int16_t dw, int16_t sx, const DdiBitmapInfo* info,
                          uint32_t rop, const GOPBRUSH* brush, const DRAWMODE* mode, bool* above) const {
  const DdiBitmapInfo& held = header_.info;
  if (info->width != held.width || info->planes != held.planes || info->bitCount != held.bitCount ||
      info->clrUsed != held.clrUsed || info->clrImportant != held.clrImportant)
    return false;
  if (uint16_t(dw) != width_ || dx != destX_ || sx != sourceX_) return false;
  int32_t bandHeight = info->height;
  *above = int32_t(dy) == int32_t(destY_) - bandHeight;
  bool below = int32_t(dy) == int32_t(destY_) + held.height;
  // The second band fixes the direction; after that, bands on the other side are refused.
  if (!((*above && growth_ != 2) || (below && growth_ != 1))) return false;
  if (*above && below) *above = growth_ != 2;
  if (!SameMode(mode, mode_) || rop != rop_ || bool(brush) != hasBrush_) return false;
  if (brush && !SameRealisedBrush(brush, &brush_)) return false;
  uint32_t entries = TableEntries(held.clrUsed, held.bitCount);
  return entries == 0 || std::memcmp(info->colors, Colours(), 4 * entries) == 0;
}

int DIBCACHE::StretchDIBits(DeviceContext*, int flags, int16_t dx, int16_t dy, int16_t dw, int16_t dh,
                            int16_t sx, int16_t sy, int16_t sw, int16_t sh, const void* bits,
                            const DdiBitmapInfo* info, void*, uint32_t rop, GOPBRUSH* brush, const DRAWMODE* mode,
                            const QZRECT* clip, int extra) {
  if (!info || !bits || !buffer_ || info->width <= 0 || info->height <= 0) {
    Flush();
    return 0;
  }
  uint64_t bandBytes = uint64_t(info->height) * Stride(info) * info->planes;
  // Only whole, unscaled, uncompressed bitmaps qualify. A band must be smaller than half the
  // buffer, so two of the largest still fit: in 1000 bytes each stays below 500.
  bool cacheable = sy == 0 && dw == sw && dh == sh && dh == info->height && dw != 0 && dh != 0 &&
                   bandBytes != 0 && bandBytes < size_ / 2 && !Clipped(clip, dx, dy, dw, dh) &&
                   info->compression == 0 && flags == 0 && extra == 0;
  bool above = false;
  // Whatever cannot be joined is drawn now, before the new band, so that the page order holds.
  if (Holding() && !(cacheable && Compatible(dx, dy, dw, sx, info, rop, brush, mode, &above))) Flush();
  // A merged image must fit the buffer and keep its height a 16-bit count.
  if (cacheable && Holding() &&
      (header_.info.imageSize + bandBytes > size_ || int32_t(header_.info.height) + info->height > 32767))
    Flush();
  if (!cacheable) return 0;

  if (!Holding()) {
    // The caller's brush may be gone by the time of the flush, so the cache keeps its own copy. It
    // is made before the other fields are set, and a failure leaves the cache empty.
    if (brush && !CopyRealisedBrush(dc_, brush, &brush_)) return 0;
    hasBrush_ = brush != nullptr;
    rows_ = buffer_;
    growth_ = 0;
    destX_ = dx;
    destY_ = dy;
    sourceX_ = sx;
    width_ = uint16_t(dw);
    std::memcpy(&header_, info, kDibHeaderBytes);
    header_.info.size = kDibHeaderBytes;
    // Height and imageSize start at 0 and grow with each band, the first included.
    header_.info.height = 0;
    header_.info.imageSize = 0;
    std::memset(Colours(), 0, 4 * 256);
    std::memcpy(Colours(), info->colors, 4 * TableEntries(info->clrUsed, info->bitCount));
    mode_ = mode ? *mode : DRAWMODE{};
    rop_ = rop;
    above = true;
  } else if (growth_ == 0) {
    growth_ = above ? 1 : 2;
    if (growth_ == 2) {
      // With a buffer of 1000 and 300 bytes held, the rows move to offset 700, and a further band
      // of 200 goes in at 500.
      uint8_t* end = buffer_ + size_ - header_.info.imageSize;
      std::memmove(end, rows_, header_.info.imageSize);
      rows_ = end;
    }
  }
  uint8_t* at;
  if (growth_ == 2) {
    rows_ -= bandBytes;
    at = rows_;
  } else {
    at = rows_ + header_.info.imageSize;
  }
  HugeCopy(bits, at, static_cast<unsigned long>(bandBytes));
  header_.info.imageSize += uint32_t(bandBytes);
  header_.info.height += info->height;
  // Only growth upwards moves the top edge: 20 rows added above 200 make it 180. The first band
  // has growth 0 and leaves it alone.
  if (growth_ == 1) destY_ = int16_t(destY_ - info->height);
  return 1;
}

void DIBCACHE::Flush() {
  // The flag stops a nested flush during the draw from sending the same rows again.
  if (!Holding() || flushing_) return;
  flushing_ = true;
  int16_t rows = int16_t(header_.info.height);
  if (DDIPage* page = DdiCurrentPage(dc_)) {
    uint16_t r = DDIStretchDIBits(page, dc_, 0, destX_, destY_, int16_t(width_), rows, sourceX_, 0,
                                  int16_t(width_), rows, rows_, &header_.info, nullptr, rop_,
                                  hasBrush_ ? &brush_ : nullptr, &mode_, nullptr, 0);
    // The bands were taken as drawn: an image lost now fails the page.
    if (r == 0) DdiKeepStickyError(dc_, kDdiFailed);
  }
  flushing_ = false;
  Empty();
}

void DIBCACHE::Empty() {
  growth_ = 0;
  sourceX_ = 0;
  width_ = 0;
  destX_ = 0;
  destY_ = 0;
  header_ = Header{};
  mode_ = DRAWMODE{};
  rop_ = 0;
  // The copy owns its pattern and any engine objects made while drawing, so they are released
  // before the flag is cleared.
  if (hasBrush_) FreeRealisedBrushCopy(dc_, &brush_);
  hasBrush_ = false;
  rows_ = nullptr;
}

void FlushDIBCache(DeviceContext* dc) {
  if (!dc || !JobOf(dc) || !JobOf(dc)->driverData) return;
  if (auto* cache = static_cast<DIBCACHE*>(JobOf(dc)->driverData->dibCache)) cache->Flush();
}

LONG DdiFlushDibCache(DeviceContext* dc) {
  // The answer is 0 even when the flush fails; the failure shows in the sticky error.
  FlushDIBCache(dc);
  return 0;
}

void HugeCopy(const void* source, void* destination, unsigned long length) {
  constexpr uintptr_t kSegment = 0x10000;
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  while (length) {
    // Each piece ends at the next 64 KB boundary of either pointer. A source at offset 0xFF00 and
    // a destination at 0x0100 give a first piece of 0x100 bytes. At a boundary the distance is a
    // full 0x10000, not 0, so the loop advances.
    uintptr_t toSource = kSegment - (reinterpret_cast<uintptr_t>(s) & (kSegment - 1));
    uintptr_t toDest = kSegment - (reinterpret_cast<uintptr_t>(d) & (kSegment - 1));
    unsigned long n = static_cast<unsigned long>(std::min<uintptr_t>({length, toSource, toDest}));
    std::memcpy(d, s, n);
    s += n;
    d += n;
    length -= n;
  }
}
