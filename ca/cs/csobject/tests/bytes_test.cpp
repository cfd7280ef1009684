// Byte utilities against plain byte loops, over random lengths, offsets and
// contents (fixed seed).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "csbytes.h"

namespace {

// The slow reference the trimming functions are checked against: it gives the length left once
// trailing blanks are dropped, so a row that is empty or blank throughout gives 0.
ULONG NaiveTrim(const uint8_t* p, ULONG len, uint8_t blank) {
  while (len && p[len - 1] == blank) --len;
  return len;
}

TEST(CSBytes, ExamplesFromTheRules) {
  const uint8_t a[] = {0, 0, 5, 0, 0, 0, 0};
  // The answer is a length and not a yes or no: the last non-zero byte stands at index 2, so 3
  // bytes remain.
  EXPECT_EQ(CSIsAllZeros(a, 7), 3u);
  const uint8_t zeros[40] = {};
  EXPECT_EQ(CSIsAllZeros(zeros, 40), 0u);
  EXPECT_EQ(CSIsAllZeros(zeros, 0), 0u);
  const uint8_t ff[] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(CSIsAllFFs(ff, 3), 0u);
  const uint8_t x[] = {0x01, 0x80}, y[] = {0x01, 0x7F};
  // Bytes compare as unsigned: 0x80 beats 0x7F, though as a signed char it would be -128 and the
  // sign would flip.
  EXPECT_EQ(CSCompareMemory(x, y, 2), 1);
  EXPECT_EQ(CSCompareMemory(y, x, 2), -1);
  EXPECT_EQ(CSCompareMemory(x, y, 1), 0);
  EXPECT_EQ(CSCompareMemory(x, y, 0), 0);
  uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
  // Source first, destination second, and the two overlap. A plain forward byte loop would read
  // bytes it had already overwritten and leave 1, 2, 1, 2, 1, 2.
  EXPECT_EQ(CSMoveMemory(buf, buf + 2, 4), buf + 2);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
  CSSetMemory(buf, 3, 0xAB);
  CSZeroMemory(buf + 3, 3);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0, 0, 0}));
  uint8_t to[3] = {};
  CSCopyMemory(buf, to, 3);
  EXPECT_EQ(to[2], 0xAB);
  EXPECT_EQ(CSMakeNormalPointer(buf, 4, 12345), buf + 4);
}

TEST(CSBytes, RowFunctionsMatchByteLoops) {
  std::mt19937 rng(1234);
  std::vector<uint8_t> a(6000), b(6000), d(6000), want(6000);
  for (int round = 0; round < 3000; ++round) {
    // Short rows first, then rows of up to 5199 bytes. With an offset of at most 15 the highest
    // index is 5214, inside the 6000-byte buffers.
    ULONG len = rng() % (round < 1500 ? 80 : 5200);
    size_t off = rng() % 16;
    for (size_t i = 0; i < len + 16; ++i) {
      // Sparse rows, so trailing blanks of every length occur.
      a[i] = (rng() % 4 == 0) ? uint8_t(rng()) : 0;
      b[i] = (rng() % 4 == 0) ? uint8_t(rng()) : 0xFF;
      d[i] = uint8_t(rng());
    }
    // A blank tail of random length.
    ULONG cut = len ? rng() % (len + 1) : 0;
    // The cut may equal len, which adds no blank tail, or be 0, which blanks the whole row.
    std::memset(&a[off + cut], 0, len - cut);
    std::memset(&b[off + cut], 0xFF, len - cut);
    ASSERT_EQ(CSIsAllZeros(&a[off], len), NaiveTrim(&a[off], len, 0)) << len << " " << off;
    ASSERT_EQ(CSIsAllFFs(&b[off], len), NaiveTrim(&b[off], len, 0xFF)) << len << " " << off;

    size_t doff = rng() % 16;
    // The whole buffer is copied and later compared, so a write before or after the row fails the
    // test too.
    want = d;
    for (ULONG i = 0; i < len; ++i) want[doff + i] = uint8_t(~a[off + i]);
    CSFlipMemory(&d[doff], &a[off], len);
    ASSERT_EQ(d, want) << "flip " << len;
    // The expected bytes build on the flip's result, as the destination does; an OR keeps the bits
    // already there.
    for (ULONG i = 0; i < len; ++i) want[doff + i] |= b[off + i];
    CSOrMemory(&d[doff], &b[off], len);
    ASSERT_EQ(d, want) << "or " << len;
    // b is read from its start here while a is read from off, so the two sources can differ in
    // alignment.
    for (ULONG i = 0; i < len; ++i) want[doff + i] |= a[off + i] | b[i];
    CSMergeOrMemory(&d[doff], &a[off], &b[0], len);
    ASSERT_EQ(d, want) << "merge " << len;
  }
}

// Source and destination are the same 13 bytes, a length that is no multiple of a machine word.
TEST(CSBytes, FlipInPlace) {
  std::vector<uint8_t> v(13);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 37);
  std::vector<uint8_t> want = v;
  for (uint8_t& c : want) c = uint8_t(~c);
  CSFlipMemory(v.data(), v.data(), ULONG(v.size()));
  EXPECT_EQ(v, want);
}

TEST(CSBytes, PointerProbes) {
  long page = sysconf(_SC_PAGESIZE);
  auto* p = static_cast<uint8_t*>(mmap(nullptr, size_t(page) * 3, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(p, MAP_FAILED);
  // The three pages end up read-write, read-only and without access, so a range crossing a
  // boundary changes its answer by a single byte.
  ASSERT_EQ(mprotect(p + page, size_t(page), PROT_READ), 0);
  ASSERT_EQ(mprotect(p + 2 * page, size_t(page), PROT_NONE), 0);
  EXPECT_TRUE(CSIsValidReadPtr(p, ULONG(2 * page)));
  EXPECT_TRUE(CSIsValidWritePtr(p, ULONG(page)));
  EXPECT_FALSE(CSIsValidWritePtr(p, ULONG(page + 1)));
  EXPECT_FALSE(CSIsValidReadPtr(p + page, ULONG(page + 1)));
  EXPECT_FALSE(CSIsValidReadPtr(p + 2 * page, 1));
  EXPECT_FALSE(CSIsValidReadPtr(nullptr, 1));
  // Null fails even for no bytes, whereas a zero-length read probe at a page without access
  // succeeds.
  EXPECT_FALSE(CSIsValidWritePtr(nullptr, 0));
  EXPECT_TRUE(CSIsValidReadPtr(p + 2 * page, 0));
  munmap(p, size_t(page) * 3);
  EXPECT_FALSE(CSIsValidReadPtr(p, 1));
}

TEST(CSBytes, BytesLeftInSegment) {
  EXPECT_EQ(CSBytesLeftInSeg(reinterpret_cast<void*>(uintptr_t(0xFFFFFFF0u))), 16u);
  EXPECT_EQ(CSBytesLeftInSeg(reinterpret_cast<void*>(uintptr_t(0x1'0000'0010ull))), 0xFFFFFFF0u);
  // On a 4 GiB boundary the full distance, 2^32, does not fit in 32 bits, so the largest value
  // stands for it.
  EXPECT_EQ(CSBytesLeftInSeg(reinterpret_cast<void*>(uintptr_t(0x1'0000'0000ull))), 0xFFFFFFFFu);
}

}  // namespace
