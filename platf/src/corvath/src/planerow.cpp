/*
 * Mirrors a raster row left to right and trims zero bytes off its used span. Mirroring covers the
 * full row length, trimming just the span; both update that span in place and leave a null row or
 * an empty span alone.
 */
#include "planerow.h"

#include <array>
#include <cstring>

#include "bit_tables.h"

LONG QZPlaneMirror(RasterRow* row) {
  if (row == nullptr || row->dataLength == 0) return 0;
  uint8_t* b = row->data;
  const uint32_t n = row->length;
  const std::array<uint8_t, 256>& rev = BitReversalTable();
  for (uint32_t i = 0, j = n; i + 1 < j; ++i, --j) {
    const uint8_t t = rev[b[i]];
    b[i] = rev[b[j - 1]];
    b[j - 1] = t;
  }
  // With an odd length the middle byte has no partner but still needs its bits reversed.
  if (n & 1) b[n / 2] = rev[b[n / 2]];
  // In a row of 10, a span of 3 bytes at 2 lands at 10 - 2 - 3 = 5.
  const int32_t first = int32_t(n) - row->firstByte - row->dataLength;
  row->firstByte = uint16_t(first < 0 ? 0 : first);
  return 0;
}

namespace {

uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

LONG QZPlaneSetDirty(RasterRow* row) {
  if (row == nullptr || row->dataLength == 0) return 0;
  const uint8_t* b = row->data;
  const uint32_t start = row->firstByte;
  uint32_t end = start + row->dataLength;
  if (end > row->length) end = row->length;

  uint32_t p = start;
  while (p + 4 <= end && Word(b + p) == 0) p += 4;
  uint32_t q = end;
  while (q >= p + 4 && Word(b + q - 4) == 0) q -= 4;
  while (q > p && b[q - 1] == 0) --q;
  if (q <= p) {
    row->firstByte = 0;
    row->dataLength = 0;
    return 0;
  }
  // The start drops to a multiple of 8, so data found from byte 12 gives a span from 8.
  const uint32_t first = p & ~7u;
  row->firstByte = uint16_t(first);
  row->dataLength = uint16_t(q - first);
  return 0;
}
