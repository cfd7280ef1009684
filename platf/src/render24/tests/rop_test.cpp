/*
 * Tests raster-operation formulas, flags and row routines against results worked out
 * independently. The three-operand tests treat each code as an eight-entry truth table, then run
 * whole rows and compare every byte with a small stack evaluator. The two-operand test compares
 * single values and rows with a table of expected functions. Rows are changed in place, so
 * expected values come from copies of the old destination.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rop3_formulas.h"
#include "rop_rows.h"

namespace render24 {
namespace {

TEST(Rop3Formulas, EveryCodeEvaluatesToItself) {
  for (int code = 0; code < 256; ++code) {
    char formula[14];
    // The returned length excludes the terminator; at most 12 characters leaves room for it in the
    // 14-byte buffer.
    const int n = Rop3Formula(static_cast<uint8_t>(code), formula);
    EXPECT_EQ(n, static_cast<int>(std::strlen(formula)));
    EXPECT_LE(n, 12);
    // The three constants are the truth-table columns of P, S and D, so one bitwise evaluation
    // covers all eight input combinations and must give the code back. For 0x80, "DPSaa" gives
    // 0xAA & (0xF0 & 0xCC) = 0x80.
    EXPECT_EQ(EvaluateRop3Bits(formula, 0xF0, 0xCC, 0xAA), code) << std::hex << code << " " << formula;
  }
}

TEST(Rop3Formulas, HighCodesComplementTheirMirror) {
  char f[14];
  Rop3Formula(0x7F, f);
  EXPECT_STREQ(f, "DPSaan");
  Rop3Formula(0x80, f);
  EXPECT_STREQ(f, "DPSaa");
  EXPECT_EQ(Rop3Flags(0x80) & (kRopUsesS | kRopUsesP | kRopUsesD), kRopUsesS | kRopUsesP | kRopUsesD);
  Rop3Formula(0xFF, f);
  EXPECT_STREQ(f, "0n");
  Rop3Formula(0xCC, f);
  EXPECT_STREQ(f, "S");
}

TEST(Rop3Formulas, Flags) {
  // The list is closed under complement: 0x17 pairs with 0xE8, 0x18 with 0xE7, and so on.
  const std::vector<int> repeats = {0x17, 0x18, 0x24, 0x2B, 0x42, 0x4D, 0x71,
                                    0x8E, 0xB2, 0xBD, 0xD4, 0xDB, 0xE7, 0xE8};
  for (int code = 0; code < 256; ++code) {
    const uint8_t flags = Rop3Flags(static_cast<uint8_t>(code));
    EXPECT_EQ((flags & kRopRepeatsOperand) != 0, std::count(repeats.begin(), repeats.end(), code) == 1) << code;
    // The operands a code uses are those its truth table depends on.
    bool dependsS = false, dependsP = false, dependsD = false;
    for (int bit = 0; bit < 8; ++bit) {
      const int p = bit >> 2 & 1, sv = bit >> 1 & 1, d = bit & 1;
      // Reads the code's result bit for one input combination; P is the high index bit and D the
      // low one. For 0xCC, index 2 gives 1 and index 0 gives 0, so S matters.
      auto value = [&](int pi, int si, int di) { return code >> ((pi << 2) | (si << 1) | di) & 1; };
      dependsS |= value(p, sv, d) != value(p, !sv, d);
      dependsP |= value(p, sv, d) != value(!p, sv, d);
      dependsD |= value(p, sv, d) != value(p, sv, !d);
    }
    EXPECT_EQ((flags & kRopUsesS) != 0, dependsS) << std::hex << code;
    EXPECT_EQ((flags & kRopUsesP) != 0, dependsP) << std::hex << code;
    EXPECT_EQ((flags & kRopUsesD) != 0, dependsD) << std::hex << code;
    // Constants such as 0x00 count 0 and codes using all three operands count 3, so neither flag
    // may be set for them.
    const int distinct = dependsS + dependsP + dependsD;
    EXPECT_EQ((flags & kRopOneOperand) != 0, distinct == 1) << std::hex << code;
    EXPECT_EQ((flags & kRopTwoOperands) != 0, distinct == 2) << std::hex << code;
  }
}

// An independent per-pixel evaluator with the channel meanings of a block
// transfer: a = min, o = max, x = xor, n = 255 - v.
uint8_t ChannelEval(const char* f, uint8_t s, uint8_t d, uint8_t p) {
  // The formula is postfix and must leave its result on top. With d=200, p=100, s=50, "DPSaa"
  // takes min(100, 50) = 50, then min(200, 50) = 50.
  std::vector<int> st;
  for (; *f; ++f) {
    switch (*f) {
      case 'S': st.push_back(s); break;
      case 'D': st.push_back(d); break;
      case 'P': st.push_back(p); break;
      case '0': st.push_back(0); break;
      case 'n': st.back() = 255 - st.back(); break;
      default: {
        // The top is copied and popped before the reference is taken, because popping invalidates
        // a reference to the removed element.
        const int b = st.back();
        st.pop_back();
        int& a = st.back();
        a = *f == 'a' ? std::min(a, b) : *f == 'o' ? std::max(a, b) : (a ^ b);
      }
    }
  }
  return static_cast<uint8_t>(st.back());
}

TEST(RopRows, EveryCodeMatchesThePerPixelEvaluator) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(7);
  for (size_t count : {1u, 3u, 64u, 1021u}) {
    std::vector<uint8_t> src(count), pat(count), dst(count);
    for (int code = 0; code < 256; ++code) {
      for (auto* v : {&src, &pat, &dst})
        for (auto& b : *v) b = static_cast<uint8_t>(rng());
      const std::vector<uint8_t> before = dst;
      const RopProgram program = PrepareRop(static_cast<uint8_t>(code));
      // The extra byte keeps the vector non-empty even when the program needs no scratch space.
      std::vector<uint8_t> scratch(RopScratchBytes(program, count) + 1);
      RunRopPlane(program, dst.data(), src.data(), pat.data(), count, scratch.data());
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(dst[i], ChannelEval(program.tokens, src[i], before[i], pat[i]))
            << std::hex << code << " " << program.tokens << " at " << std::dec << i;
      }
    }
  }
}

TEST(RopRows, XorCodesAreBitwiseInBlockTransfers) {
  const RopProgram program = PrepareRop(0x5A);
  uint8_t dst[] = {0x0F, 200, 0};
  const uint8_t pat[] = {0xF0, 100, 0};
  std::vector<uint8_t> scratch(RopScratchBytes(program, 3));
  // 0x5A is P xor D (0xF0 ^ 0xAA), so no source row is needed and null is passed.
  RunRopPlane(program, dst, nullptr, pat, 3, scratch.data());
  EXPECT_EQ(dst[0], 0xFF);
  // This gives 172, whereas the two-operand functions below expect the absolute difference, 100,
  // for the same code.
  EXPECT_EQ(dst[1], 200 ^ 100);
  EXPECT_EQ(dst[2], 0);
}

TEST(Rop2, SixteenCodesPerChannel) {
  // These codes ignore S, so both nibbles come from 0, 5, A and F. The expected functions use min,
  // max, complement and absolute difference.
  struct Case {
    uint8_t code;
    int (*f)(int d, int p);
  } cases[] = {
      {0x00, [](int, int) { return 0; }},
      {0x05, [](int d, int p) { return 255 - std::max(d, p); }},
      {0x0A, [](int d, int p) { return std::min(d, 255 - p); }},
      {0x0F, [](int, int p) { return 255 - p; }},
      {0x50, [](int d, int p) { return std::min(p, 255 - d); }},
      {0x55, [](int d, int) { return 255 - d; }},
      {0x5A, [](int d, int p) { return std::abs(d - p); }},
      {0x5F, [](int d, int p) { return 255 - std::min(d, p); }},
      {0xA0, [](int d, int p) { return std::min(d, p); }},
      {0xA5, [](int d, int p) { return 255 - std::abs(d - p); }},
      {0xAA, [](int d, int) { return d; }},
      {0xAF, [](int d, int p) { return std::max(d, 255 - p); }},
      {0xF0, [](int, int p) { return p; }},
      {0xF5, [](int d, int p) { return std::max(p, 255 - d); }},
      {0xFA, [](int d, int p) { return std::max(d, p); }},
      {0xFF, [](int, int) { return 255; }},
  };
  int supported = 0;
  for (int code = 0; code < 256; ++code) supported += IsRop2(static_cast<uint8_t>(code));
  // Together with the check of each listed code, a total of 16 proves that no code outside the
  // table is accepted.
  EXPECT_EQ(supported, 16);
  for (const Case& c : cases) {
    EXPECT_TRUE(IsRop2(c.code));
    // Steps of 15 and 17 both land exactly on 255, so the extremes are covered.
    for (int d = 0; d < 256; d += 15) {
      for (int p = 0; p < 256; p += 17) {
        uint8_t out = 0;
        ASSERT_TRUE(ApplyRop2(c.code, static_cast<uint8_t>(d), static_cast<uint8_t>(p), &out));
        EXPECT_EQ(out, c.f(d, p)) << std::hex << int(c.code) << " " << d << " " << p;
      }
    }
    std::vector<uint8_t> row = {0, 17, 128, 255}, pats = {255, 17, 3, 9};
    std::vector<uint8_t> solid = row, patterned = row;
    Rop2Row(c.code, solid.data(), 77, solid.size());
    Rop2RowPattern(c.code, patterned.data(), pats.data(), patterned.size());
    for (size_t i = 0; i < row.size(); ++i) {
      EXPECT_EQ(solid[i], c.f(row[i], 77));
      EXPECT_EQ(patterned[i], c.f(row[i], pats[i]));
    }
  }
  // 0x66 is S xor D and depends on the source, so it is refused. The 42 shows that a refusal
  // leaves the output alone.
  uint8_t out = 42;
  EXPECT_FALSE(ApplyRop2(0x66, 1, 2, &out));
  EXPECT_EQ(out, 42);
  std::vector<uint8_t> row = {1, 2, 3};
  Rop2Row(0x66, row.data(), 9, row.size());
  EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace render24
