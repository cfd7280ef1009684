// Scanning helpers shared by the encoders.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pcl::detail {

// Number of leading bytes, at most n, in which a and b agree. Compares eight
// bytes at a time: rows of text pages are mostly equal to their seed.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= n; k += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + k, 8);
      std::memcpy(&y, b + k, 8);
      if (x != y) return k + (static_cast<size_t>(std::countr_zero(x ^ y)) >> 3);
    }
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// The row is encoded from the set's scratch copy.
inline const uint8_t* CopyToScratch(const uint8_t* row, uint8_t* scratch, size_t n) {
  if (row != scratch) std::memcpy(scratch, row, n);
  return scratch;
}

}  // namespace pcl::detail
