#include "pcl/raster_compression.h"

#include <algorithm>
#include <cstring>

#include "row_scan.h"

namespace pcl {
namespace {

// Extension bytes for v: 255 while at least 255 is left, then the rest; a
// value used up exactly by a 255 still ends with a 0.
uint8_t* WriteExtension(uint8_t* o, size_t v) {
  for (; v >= 255; v -= 255) *o++ = 0xFF;
  *o++ = static_cast<uint8_t>(v);
  return o;
}

}  // namespace

uint16_t EncodeReplacementDelta(int16_t n, const uint8_t* row, uint8_t* scratch,
                                const uint8_t* seed, uint8_t* out) {
  if (n <= 0) return 0;
  const size_t count = static_cast<size_t>(n);
  const uint8_t* src = detail::CopyToScratch(row, scratch, count);

  uint8_t* o = out;
  size_t pos = 0;
  size_t m = count;  // bytes left
  while (true) {
    const size_t offset = detail::MatchLength(src + pos, seed + pos, m);
    if (offset == m) break;
    pos += offset;
    m -= offset;
    const uint8_t* p = src + pos;
    size_t c;
    if (m >= 2 && p[0] == p[1]) {
      c = 2;
      while (c < m && p[c] == p[0]) ++c;
      *o++ = static_cast<uint8_t>(0x80 | (std::min<size_t>(offset, 3) << 5) |
                                  std::min<size_t>(c - 2, 31));
      if (offset >= 3) o = WriteExtension(o, offset - 3);
      if (c >= 33) o = WriteExtension(o, c - 33);
      *o++ = p[0];
    } else {
      const uint8_t* s = seed + pos;
      c = 1;
      while (c < m && p[c] != p[c - 1] && p[c] != s[c]) ++c;
      // A byte that starts a run goes to the run.
      if (c < m && p[c] == p[c - 1]) --c;
      *o++ = static_cast<uint8_t>((std::min<size_t>(offset, 15) << 3) | std::min<size_t>(c - 1, 7));
      if (offset >= 15) o = WriteExtension(o, offset - 15);
      if (c >= 8) o = WriteExtension(o, c - 8);
      std::memcpy(o, p, c);
      o += c;
    }
    pos += c;
    m -= c;
  }
  return static_cast<uint16_t>(o - out);
}

}  // namespace pcl
