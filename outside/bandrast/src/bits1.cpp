/*
 * Turns byte values into 1-bit pixels in three stages: single pixels up to a byte boundary, whole
 * bytes, then single pixels for the rest. Pixels outside the run keep their values.
 */
#include "bits1.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace bandrast {

namespace {

// Each byte with its bits in the opposite order.
struct Reversed {
  uint8_t of[256];
  constexpr Reversed() : of{} {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k)
        if (b & (1 << k)) of[b] = uint8_t(of[b] | 0x80 >> k);
  }
};
constexpr Reversed kReversed;

}  // namespace

void PackToBits1(uint8_t* bits, int col, int n, const uint8_t* values) {
  auto one = [&](int i) {
    const int at = col + i;
    const uint8_t mask = uint8_t(0x80 >> (at & 7));
    bits[at >> 3] = values[i] >= 128 ? uint8_t(bits[at >> 3] | mask) : uint8_t(bits[at >> 3] & ~mask);
  };
  int i = 0;
  // With col 5, three pixels are set singly before whole bytes can be written.
  for (; i < n && ((col + i) & 7); ++i) one(i);
  uint8_t* out = bits + ((col + i) >> 3);
#if defined(__x86_64__)
  // The top bits of sixteen values at once, first value lowest.
  for (; i + 16 <= n; i += 16) {
    // The mask has the first value in bit 0, but the row wants it in bit 7, hence the table: 0x01
    // becomes 0x80.
    const unsigned m = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))));
    *out++ = kReversed.of[m & 0xFF];
    *out++ = kReversed.of[m >> 8];
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint8_t b = 0;
    for (int k = 0; k < 8; ++k) b = uint8_t(b | (values[i + k] >> 7) << (7 - k));
    *out++ = b;
  }
  for (; i < n; ++i) one(i);
}

}  // namespace bandrast
