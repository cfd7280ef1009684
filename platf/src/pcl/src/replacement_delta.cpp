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

// Photo rows give a command every eight bytes or so, so the per-command path
// avoids data-dependent branches and library calls where it can.
uint16_t EncodeReplacementDelta(int16_t n, const uint8_t* row, uint8_t* scratch,
                                const uint8_t* seed, uint8_t* out) {
  if (n <= 0) return 0;
  const size_t count = static_cast<size_t>(n);
  const uint8_t* src = detail::CopyToScratch(row, scratch, count);
  uint8_t* const outEnd = out + 2 * count;

  uint8_t* o = out;
  size_t pos = 0;
  size_t m = count;  // bytes left
  while (m > 0) {
    // Busy rows mostly start a command right where the last one ended.
    const size_t offset = src[pos] != seed[pos] ? 0 : detail::MatchLength(src + pos, seed + pos, m);
    if (offset == m) break;
    pos += offset;
    m -= offset;
    const uint8_t* p = src + pos;
    size_t c;
    if (m >= 2 && p[0] == p[1]) {
      c = detail::RunEnd(p, 2, m);
      *o++ = static_cast<uint8_t>(0x80 | (std::min<size_t>(offset, 3) << 5) |
                                  std::min<size_t>(c - 2, 31));
      if (offset >= 3) o = WriteExtension(o, offset - 3);
      if (c >= 33) o = WriteExtension(o, c - 33);
      *o++ = p[0];
    } else {
      c = detail::LiteralEnd(p, seed + pos, 1, m);
      // A byte that starts a run goes to the run (c >= 2 whenever it does).
      c -= static_cast<size_t>(c < m) & static_cast<size_t>(p[std::min(c, m - 1)] == p[c - 1]);
      *o++ = static_cast<uint8_t>((std::min<size_t>(offset, 15) << 3) | std::min<size_t>(c - 1, 7));
      if (offset >= 15) o = WriteExtension(o, offset - 15);
      if (c < 263) {
        // One count byte when c >= 8; when none is due the literal bytes
        // overwrite it.
        *o = static_cast<uint8_t>(c - 8);
        o += static_cast<size_t>(c >= 8);
      } else {
        o = WriteExtension(o, c - 8);
      }
      if (c <= 16 && m >= 16 && outEnd - o >= 16) {
        std::memcpy(o, p, 16);  // fixed size: no call; the extra bytes are overwritten or unused
      } else {
        std::memcpy(o, p, c);
      }
      o += c;
    }
    pos += c;
    m -= c;
  }
  return static_cast<uint16_t>(o - out);
}

}  // namespace pcl
