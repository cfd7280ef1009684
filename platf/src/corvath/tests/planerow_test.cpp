// Plane-row utilities and the module hooks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <plat/root.h>

#include "planerow.h"

namespace {

// The row points into the caller's vector, so the vector must outlive it and keep its storage. The
// whole vector is the buffer; first and length mark the range inside it.
RasterRow Row(std::vector<uint8_t>& bytes, uint16_t first, uint16_t length) {
  return RasterRow{bytes.data(), uint16_t(bytes.size()), first, length, 0};
}

TEST(QZPlaneMirror, ReversesBytesBitsAndRange) {
  // Five bytes with range 1 to 2 mirror to first byte 5 - 1 - 2 = 2. The 0x01 at index 1 lands at
  // index 3 as 0x80, and the 0x0F in the centre stays there as 0xF0.
  std::vector<uint8_t> b{0x00, 0x01, 0x0F, 0x00, 0x00};
  RasterRow r = Row(b, 1, 2);
  EXPECT_EQ(QZPlaneMirror(&r), 0);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x00, 0x00, 0xF0, 0x80, 0x00}));
  EXPECT_EQ(r.firstByte, 2);
  EXPECT_EQ(r.dataLength, 2);

  std::vector<uint8_t> odd{0x01, 0x03, 0x80};
  RasterRow o = Row(odd, 0, 3);
  QZPlaneMirror(&o);
  EXPECT_EQ(odd, (std::vector<uint8_t>{0x01, 0xC0, 0x80}));  // the middle byte is reversed in place
  EXPECT_EQ(o.firstByte, 0);
}

TEST(QZPlaneMirror, BlankRowUnchangedAndTwiceIsIdentity) {
  std::vector<uint8_t> b{0x12, 0x34};
  RasterRow blank = Row(b, 0, 0);
  QZPlaneMirror(&blank);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x12, 0x34}));

  std::mt19937 rng(7);
  // The lengths cover a lone byte, an odd count with a middle byte, and even counts. The fixed
  // seed makes a failure repeatable.
  for (size_t n : {1u, 2u, 7u, 64u}) {
    std::vector<uint8_t> v(n);
    for (auto& x : v) x = uint8_t(rng());
    const auto before = v;
    RasterRow r = Row(v, 0, uint16_t(n));
    QZPlaneMirror(&r);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 8; ++k)
        ASSERT_EQ((v[n - 1 - i] >> k) & 1, (before[i] >> (7 - k)) & 1) << n << " " << i;
    QZPlaneMirror(&r);
    EXPECT_EQ(v, before);
  }
}

TEST(QZPlaneSetDirty, NarrowsToTheInk) {
  struct Case {
    std::vector<std::pair<int, uint8_t>> ink;
    uint16_t first, length;
    uint16_t wantFirst, wantLength;
  } cases[] = {
      {{}, 0, 32, 0, 0},                    // all zero
      {{{13, 0x10}}, 0, 32, 8, 6},          // first rounded down to 8
      {{{0, 1}}, 0, 32, 0, 1},
      {{{5, 1}, {30, 2}}, 0, 32, 0, 31},
      {{{17, 1}}, 8, 16, 16, 2},            // from the range's first byte
      {{{3, 1}, {9, 1}}, 8, 8, 8, 2},       // ink outside the range is not looked at
      {{{31, 1}}, 0, 32, 24, 8},
      {{{33, 1}}, 0, 34, 32, 2},            // a partial last word
  };
  // With ink at 13, the start rounds down to 8 and the end stays just past the ink at 14, giving
  // length 6.
  for (const Case& c : cases) {
    std::vector<uint8_t> b(40, 0);
    for (auto [at, v] : c.ink) b[at] = v;
    RasterRow r = Row(b, c.first, c.length);
    EXPECT_EQ(QZPlaneSetDirty(&r), 0);
    EXPECT_EQ(r.firstByte, c.wantFirst) << c.first << "+" << c.length;
    EXPECT_EQ(r.dataLength, c.wantLength) << c.first << "+" << c.length;
  }
  // Length zero decides here: the 0xFF bytes lie outside the empty range and do not count as ink.
  std::vector<uint8_t> b(8, 0xFF);
  RasterRow blank = Row(b, 0, 0);
  QZPlaneSetDirty(&blank);
  EXPECT_EQ(blank.dataLength, 0);
}

TEST(QZHasFloatingPoint, IntelWithAnAnsweringUnitOnly) {
  plat::machine::Set("ProcessorArchitecture", "0");
  EXPECT_TRUE(QZHasFloatingPoint());
  plat::machine::Set("FpuStatus", "0x4000");  // any bit of the status word
  EXPECT_FALSE(QZHasFloatingPoint());
  // The status word goes back to zero first, so that the next false answer comes from the control
  // word alone.
  plat::machine::Set("FpuStatus", "0");
  plat::machine::Set("FpuControl", "0x1040");
  EXPECT_FALSE(QZHasFloatingPoint());
  plat::machine::Set("FpuControl", "0x037F");
  EXPECT_TRUE(QZHasFloatingPoint());
  // Both unit registers still hold the values that just gave true, so the false answer comes from
  // the architecture.
  plat::machine::Set("ProcessorArchitecture", "2");
  EXPECT_FALSE(QZHasFloatingPoint());
}

TEST(ModuleHooks, LoadAndUnloadAnswerZero) {
  EXPECT_EQ(PqxForceLoad(), 0);
  EXPECT_EQ(PqxForceUnload(), 0);
  // A second unload without a load between them also answers zero.
  EXPECT_EQ(PqxForceUnload(), 0);
}

}  // namespace
