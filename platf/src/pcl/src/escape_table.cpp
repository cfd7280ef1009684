/*
 * Finds escapes in a binary table of 40-byte slots behind a 4-byte lead, each slot a little-endian
 * 16-bit length and then the bytes.
 */
#include "pcl/escape_table.h"

#include <algorithm>
#include <cstring>

namespace pcl {

EscapeEntry GetEscape(const uint8_t* table, unsigned n) {
  if (!table || n >= kEscapeEntries) return {};
  const uint8_t* at = table + 4 + 40 * size_t(n);
  uint16_t count = uint16_t(at[0] | (at[1] << 8));
  return {at + 2, std::min(count, kEscapeEntryBytes)};
}

uint16_t CompleteJobEntry(const uint8_t* table, uint16_t value, uint8_t (&out)[kEscapeEntryBytes]) {
  EscapeEntry e = GetEscape(table, 76);
  if (e.length < 2) return 0;
  std::memcpy(out, e.bytes, e.length);
  // High byte first: value 0x0102 makes the entry end in 01 02.
  out[e.length - 2] = uint8_t(value >> 8);
  out[e.length - 1] = uint8_t(value);
  return e.length;
}

}  // namespace pcl
