// Byte utilities. The row functions run on every plane row of every page:
// they work a 64-bit word at a time through memcpy loads and stores (no
// alignment demands), in loops without early exits that the compiler turns
// into vector code, and finish the 0 to 7 bytes that remain one at a time.
#include "csbytes.h"

#include <cstdint>
#include <cstring>

#include <nt/kernel.h>

namespace {

constexpr size_t kWord = sizeof(uint64_t);
constexpr size_t kBlock = 8 * kWord;

inline uint64_t Load(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, kWord);
  return v;
}

inline void Store(unsigned char* p, uint64_t v) { std::memcpy(p, &v, kWord); }

// Length up to and with the last byte other than `blank`: the unaligned end
// byte by byte, then blocks of eight words folded together, then words, then
// the bytes of the first word that is not blank.
template <unsigned char blank>
ULONG TrimmedLength(const unsigned char* p, size_t n) {
  constexpr uint64_t kBlank = 0x0101010101010101ull * blank;
  for (; n % kWord; --n)
    if (p[n - 1] != blank) return ULONG(n);
  for (; n >= kBlock; n -= kBlock) {
    uint64_t acc = 0;
    for (size_t i = 0; i < kBlock; i += kWord) acc |= Load(p + n - kBlock + i) ^ kBlank;
    if (acc) break;
  }
  for (; n >= kWord; n -= kWord)
    if (Load(p + n - kWord) != kBlank) break;
  while (n && p[n - 1] == blank) --n;
  return ULONG(n);
}

}  // namespace

void CSZeroMemory(void* p, ULONG len) {
  if (len) std::memset(p, 0, len);
}

void CSSetMemory(void* p, ULONG len, unsigned char value) {
  if (len) std::memset(p, value, len);
}

void CSCopyMemory(const void* src, void* dst, ULONG len) {
  if (len) std::memcpy(dst, src, len);
}

void* CSMoveMemory(const void* src, void* dst, ULONG len) {
  if (len) std::memmove(dst, src, len);
  return dst;
}

LONG CSCompareMemory(const void* a, const void* b, ULONG len) {
  if (!len) return 0;
  int r = std::memcmp(a, b, len);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void CSFlipMemory(void* dst, const void* src, ULONG len) {
  auto* d = static_cast<unsigned char*>(dst);
  auto* s = static_cast<const unsigned char*>(src);
  size_t words = len / kWord;
  for (size_t i = 0; i < words; ++i) Store(d + i * kWord, ~Load(s + i * kWord));
  for (size_t i = words * kWord; i < len; ++i) d[i] = static_cast<unsigned char>(~s[i]);
}

void CSOrMemory(void* dst, const void* src, ULONG len) {
  auto* d = static_cast<unsigned char*>(dst);
  auto* s = static_cast<const unsigned char*>(src);
  size_t words = len / kWord;
  for (size_t i = 0; i < words; ++i) Store(d + i * kWord, Load(d + i * kWord) | Load(s + i * kWord));
  for (size_t i = words * kWord; i < len; ++i) d[i] |= s[i];
}

void CSMergeOrMemory(void* dst, const void* a, const void* b, ULONG len) {
  auto* d = static_cast<unsigned char*>(dst);
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  size_t words = len / kWord;
  for (size_t i = 0; i < words; ++i)
    Store(d + i * kWord, Load(d + i * kWord) | Load(x + i * kWord) | Load(y + i * kWord));
  for (size_t i = words * kWord; i < len; ++i) d[i] |= x[i] | y[i];
}

ULONG CSIsAllZeros(const void* p, ULONG len) { return TrimmedLength<0x00>(static_cast<const unsigned char*>(p), len); }

ULONG CSIsAllFFs(const void* p, ULONG len) { return TrimmedLength<0xFF>(static_cast<const unsigned char*>(p), len); }

BOOL CSIsValidReadPtr(const void* p, ULONG len) { return p && !IsBadReadPtr(p, len); }

BOOL CSIsValidWritePtr(const void* p, ULONG len) { return p && !IsBadWritePtr(const_cast<void*>(p), len); }

// Pointers are 64-bit here: the count runs to the next 4 GiB boundary, and a
// pointer on a boundary has the whole 4 GiB before it, one more than a
// 32-bit count holds.
ULONG CSBytesLeftInSeg(const void* p) {
  uint64_t left = (uint64_t(1) << 32) - (reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu);
  return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(left);
}

unsigned char* CSMakeNormalPointer(unsigned char* p, LONG offset, ULONG) { return p + offset; }
