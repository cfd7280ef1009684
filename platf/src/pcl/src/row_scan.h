// Scanning helpers shared by the encoders: sixteen bytes a step with SSE2,
// eight with plain words, then byte by byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pcl::detail {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// High bit set in every byte of v that is zero (exact: no borrow between bytes).
inline uint64_t ZeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// End of the run of p[0] that covers p[from..]: the first index in [from, n)
// whose byte differs from p[0], or n.
inline size_t RunEnd(const uint8_t* p, size_t from, size_t n) {
  size_t k = from;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t all = p[0] * 0x0101010101010101ULL;
    for (; k + 8 <= n; k += 8) {
      const uint64_t x = Load64(p + k) ^ all;
      if (x != 0) return k + (static_cast<size_t>(std::countr_zero(x)) >> 3);
    }
  }
  while (k < n && p[k] == p[0]) ++k;
  return k;
}

// End of a literal stretch from `from` (>= 1): the first index in [from, n)
// whose byte repeats its predecessor or equals its seed byte, or n.
inline size_t LiteralEnd(const uint8_t* p, const uint8_t* seed, size_t from, size_t n) {
  size_t k = from;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + k));
    const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, before), _mm_cmpeq_epi8(x, s)));
    if (stop != 0) return k + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(stop)));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= n; k += 8) {
      const uint64_t x = Load64(p + k);
      const uint64_t stop = ZeroBytes(x ^ Load64(p + k - 1)) | ZeroBytes(x ^ Load64(seed + k));
      if (stop != 0) return k + (static_cast<size_t>(std::countr_zero(stop)) >> 3);
    }
  }
  while (k < n && p[k] != p[k - 1] && p[k] != seed[k]) ++k;
  return k;
}

// Number of leading bytes, at most n, in which a and b agree: rows of text
// pages are mostly equal to their seed.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
    if (differ != 0) return k + static_cast<size_t>(std::countr_zero(differ));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= n; k += 8) {
      const uint64_t x = Load64(a + k) ^ Load64(b + k);
      if (x != 0) return k + (static_cast<size_t>(std::countr_zero(x)) >> 3);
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
