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

// Bytes of extension for v against a command field that holds up to `field`.
size_t ExtensionBytes(size_t v, size_t field) { return v < field ? 0 : 1 + (v - field) / 255; }

// Length of the literal replacement that starts at p[0] (which does not
// start a run), m bytes left. The literal stops before a run or a stretch of
// seed bytes only when a command of its own for them is cheaper than
// carrying them as literal bytes: a new command costs its command byte, its
// extensions and, after a busy literal, the next literal's count extension.
// Ties go to the split.
size_t LiteralLength(const uint8_t* p, const uint8_t* seed, size_t m) {
  size_t from = 1;
  while (true) {
    const size_t k = detail::LiteralEnd(p, seed, from, m);
    if (k >= m) return m;
    const size_t busy = k >= 8 ? 1 : 0;
    if (p[k] == p[k - 1]) {
      // A run of p[k - 1] from k - 1.
      const size_t run = detail::RunEnd(p + k - 1, 2, m - k + 1);
      const size_t after = k - 1 + run;
      const bool last = after == m || detail::MatchLength(p + after, seed + after, m - after) == m - after;
      const size_t split = 2 + ExtensionBytes(run - 2, 31) + (last ? 0 : 1 + busy);
      if (run >= split) return k - 1;
      from = after;
    } else {
      const size_t same = detail::MatchLength(p + k, seed + k, m - k);
      if (k + same == m) return k;  // trailing seed bytes cost nothing
      if (same >= 1 + ExtensionBytes(same, 15) + busy) return k;
      from = k + same;
    }
    if (from >= m) return m;
  }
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
      c = LiteralLength(p, seed + pos, m);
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
