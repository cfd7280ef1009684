/*
 * Brings an unpacked surface into the form the drawing code takes: 16 and 32-bit pixels become
 * 24-bit, swapped colours are put in order and flagged line order is reversed. FixSurf runs the
 * steps in that order, because the colour swap handles pixel bytes only at 24 bits. It works in
 * place except for 16-bit input, whose wider pixels need a new block from the pool.
 */
#include <cstring>
#include <utility>

#include <csmemblk.h>

#include "ddi_surface.h"

namespace {

// Lines are padded to four bytes: 10 pixels are 240 bits, which gives 32 bytes.
uint32_t Stride24(int32_t width) { return uint32_t(((int64_t(width) * 24 + 31) / 32) * 4); }

// Header and bits share one pool block, so a single delete frees both. The low five bits become
// the first byte; 31 scales to 255 and 16 to 131, and the top bit is dropped.
OURSURFOBJ* Widen16To24(const OURSURFOBJ* s, CSMemCollection* pool) {
  if (!pool) return nullptr;
  uint32_t stride24 = Stride24(s->width);
  uint32_t size = uint32_t(s->height) * stride24;
  unsigned char* block = nullptr;
  if (pool->NewBlockPtrA(uint32_t(sizeof(OURSURFOBJ)) + size, 1, &block, __FILE__, __LINE__) != 0) return nullptr;
  auto* copy = reinterpret_cast<OURSURFOBJ*>(block);
  *copy = OURSURFOBJ{};
  copy->width = s->width;
  copy->height = s->height;
  copy->stride = int32_t(stride24);
  copy->bitsSize = size;
  copy->bits = block + sizeof(OURSURFOBJ);
  copy->format = kBmf24;
  copy->flags = s->flags;
  copy->swap = s->swap;
  copy->copied = s->copied;
  for (int32_t i = 0; i < s->height; ++i) {
    const uint8_t* src = s->bits + size_t(i) * s->stride;
    uint8_t* dst = copy->bits + size_t(i) * stride24;
    for (int32_t x = 0; x < s->width; ++x) {
      uint16_t w = uint16_t(src[2 * x] | (src[2 * x + 1] << 8));
      dst[3 * x] = uint8_t((w & 0x1F) * 255 / 31);
      dst[3 * x + 1] = uint8_t(((w >> 5) & 0x1F) * 255 / 31);
      dst[3 * x + 2] = uint8_t(((w >> 10) & 0x1F) * 255 / 31);
    }
  }
  return copy;
}

// Going forwards in place works because a pixel's target does not lie beyond its source: pixel 1
// moves from byte 4 to byte 3. The ranges overlap, hence memmove.
void Narrow32To24(OURSURFOBJ* s) {
  uint32_t stride24 = Stride24(s->width);
  for (int32_t i = 0; i < s->height; ++i) {
    const uint8_t* src = s->bits + size_t(i) * s->stride;
    uint8_t* dst = s->bits + size_t(i) * stride24;
    for (int32_t x = 0; x < s->width; ++x) std::memmove(dst + 3 * x, src + 4 * x, 3);
  }
  s->stride = int32_t(stride24);
  s->bitsSize = uint32_t(s->height) * stride24;
  s->format = kBmf24;
}

}  // namespace

// A non-null result is the surface to draw from and goes back through FreeFixSurfCopy; null means
// s itself is to be used.
OURSURFOBJ* FixSurf(OURSURFOBJ* s, CSMemCollection* pool) {
  if (!s) return nullptr;
  if (s->stride < 0) s->stride = -s->stride;
  OURSURFOBJ* copy = nullptr;
  OURSURFOBJ* inUse = s;
  if (s->format == kBmf16) {
    copy = Widen16To24(s, pool);
    if (copy) inUse = copy;
  } else if (s->format == kBmf32) {
    Narrow32To24(s);
  }
  FixSurfColors(inUse);
  FixTopdownSurf(inUse);
  return copy;
}

void FixSurfColors(OURSURFOBJ* s) {
  if (!s->swap) return;
  // Clearing the mark makes a second call harmless; otherwise it would swap the colours back.
  s->swap = 0;
  if (s->format == kBmf24) {
    for (int32_t i = 0; i < s->height; ++i) {
      uint8_t* line = s->bits + size_t(i) * s->stride;
      for (int32_t x = 0; x < s->width; ++x) std::swap(line[3 * x], line[3 * x + 2]);
    }
  } else if (s->colorTable) {
    for (uint16_t i = 0; i < s->colorCount; ++i) {
      uint32_t c = s->colorTable[i];
      // Exchanges the first and third bytes and keeps the others: 0x00112233 becomes 0x00332211.
      s->colorTable[i] = (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
    }
  }
}

// Swaps lines from both ends; of five lines the middle one stays. The flag bit is cleared
// afterwards, so a second call does nothing, but it stays set when the lines do not fit in
// bitsSize.
void FixTopdownSurf(OURSURFOBJ* s) {
  if (!(s->flags & 1)) return;
  if (s->stride < 0 || uint64_t(s->stride) * uint64_t(s->height < 0 ? 0 : s->height) > s->bitsSize) return;
  for (int32_t i = 0; i < s->height / 2; ++i) {
    uint8_t* a = s->bits + size_t(i) * s->stride;
    uint8_t* b = s->bits + size_t(s->height - 1 - i) * s->stride;
    for (int32_t k = 0; k < s->stride; ++k) std::swap(a[k], b[k]);
  }
  s->flags &= uint16_t(~1u);
}

void FreeFixSurfCopy(OURSURFOBJ* copy, CSMemCollection* pool) {
  if (copy && pool) pool->DeleteBlockPtr(reinterpret_cast<unsigned char*>(copy));
}

unsigned short BMFtoBPP(unsigned long format) {
  static const unsigned short kBpp[] = {0, 1, 4, 8, 16, 24, 32, 4, 8};
  return format < 9 ? kBpp[format] : 0;
}

// The answers are the compression values of a Windows bitmap header: BI_RLE4, BI_RLE8 and
// otherwise BI_RGB.
unsigned short BMFtoCompression(unsigned long format) {
  if (format == kBmf4Rle) return 2;
  if (format == kBmf8Rle) return 1;
  return 0;
}
