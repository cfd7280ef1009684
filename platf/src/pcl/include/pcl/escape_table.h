// Entries of the model's escape table: 79 entries of a 16-bit count and up to
// 38 command bytes, at byte 4 + 40 n of the 3168-byte table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcl {

inline constexpr size_t kEscapeTableBytes = 3168;
inline constexpr unsigned kEscapeEntries = 79;
inline constexpr uint16_t kEscapeEntryBytes = 38;

struct EscapeEntry {
  const uint8_t* bytes = nullptr;
  uint16_t length = 0;
};

// The entry's bytes; the count is bounded to 38 so that a damaged count never
// reads into the next entry. Entries past 78 are empty.
EscapeEntry GetEscape(const uint8_t* table, unsigned n);

// Entry 76 with its last two bytes replaced by value, high byte first, into
// out; the entry's length, or 0 when the entry holds fewer than 2 bytes.
uint16_t CompleteJobEntry(const uint8_t* table, uint16_t value, uint8_t (&out)[kEscapeEntryBytes]);

}  // namespace pcl
