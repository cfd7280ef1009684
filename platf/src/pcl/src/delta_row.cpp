/*
 * Encodes a row by turns of skipping the bytes that equal the seed and gathering up to 8 that
 * differ; equal bytes at the end of the row produce no output.
 */
#include "pcl/raster_compression.h"

#include <algorithm>

#include "row_scan.h"

namespace pcl {

uint16_t EncodeDeltaRow(int16_t n, const uint8_t* row, uint8_t* scratch, const uint8_t* seed,
                        uint8_t* out) {
  if (n <= 0) return 0;
  const size_t count = static_cast<size_t>(n);
  const uint8_t* src = detail::CopyToScratch(row, scratch, count);

  uint8_t* o = out;
  size_t last = 0;  // position after the last replaced byte
  size_t i = 0;
  while (true) {
    i += detail::MatchLength(src + i, seed + i, count - i);
    if (i == count) break;
    const size_t start = i;
    while (i < count && i - start < 8 && src[i] != seed[i]) ++i;
    const size_t replaced = i - start;
    const size_t offset = start - last;
    *o++ = static_cast<uint8_t>(((replaced - 1) << 5) | std::min<size_t>(offset, 31));
    if (offset >= 31) {
      // A first change at byte 300 puts 31 in the command byte and leaves 269, sent as 255 and 14.
      // An offset of exactly 31 still needs an extension byte of 0.
      size_t v = offset - 31;
      for (; v > 254; v -= 255) *o++ = 0xFF;
      *o++ = static_cast<uint8_t>(v);
    }
    for (size_t k = start; k < i; ++k) *o++ = src[k];
    last = i;
  }
  return static_cast<uint16_t>(o - out);
}

}  // namespace pcl
