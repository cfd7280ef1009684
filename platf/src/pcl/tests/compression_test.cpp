// Hand-checked encodings of small rows for the three encoders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pcl/raster_compression.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Equal bytes, used to form runs.
Bytes Repeat(size_t n, uint8_t b) { return Bytes(n, b); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Neighbouring values differ, so no run can form, and with first = 1 and n up to 255 none is zero.
// That matters for the delta encoders, where a zero would match the zero seed.
Bytes Count(uint8_t first, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}
// A row of n zeros with `bytes` placed at `at`.
Bytes At(size_t n, size_t at, const Bytes& bytes) {
  Bytes row(n, 0);
  // There is no bound check: at plus the number of bytes must not exceed n.
  std::copy(bytes.begin(), bytes.end(), row.begin() + static_cast<long>(at));
  return row;
}

// Buffers of exactly the sizes the callers give, so that the sanitizers
// catch a write past 2n.
Bytes Pack(const Bytes& row) {
  Bytes scratch(row.size()), out(2 * row.size());
  // The encoder returns the number of bytes written, and out is cut to it so that the comparison
  // sees encoded bytes only. The limit of 2n can be reached: the single byte 5 becomes 00 05.
  const uint16_t n = pcl::EncodePackBits(static_cast<int16_t>(row.size()), row.data(), scratch.data(), out.data());
  out.resize(n);
  return out;
}
// One count serves both row and seed, so the seed must be at least as long as the row.
Bytes Delta(const Bytes& row, const Bytes& seed) {
  Bytes scratch(row.size()), out(2 * row.size());
  const uint16_t n = pcl::EncodeDeltaRow(static_cast<int16_t>(row.size()), row.data(), scratch.data(),
                                         seed.data(), out.data());
  out.resize(n);
  return out;
}
Bytes Replace(const Bytes& row, const Bytes& seed) {
  Bytes scratch(row.size()), out(2 * row.size());
  const uint16_t n = pcl::EncodeReplacementDelta(static_cast<int16_t>(row.size()), row.data(),
                                                 scratch.data(), seed.data(), out.data());
  out.resize(n);
  return out;
}

// The seed comes last so that PackBits rows, which have none, can leave it out.
struct Case {
  const char* name;
  Bytes row;
  Bytes expected;
  Bytes seed = {};  // zeros of the row's size when empty
};

// A control byte up to 7F is followed by that many literal bytes plus one. From 81 on, the next
// byte is repeated 257 minus the control byte times, so FE means 3 and 81 means 128. Zeros dropped
// at the end of a row rely on the printer filling a short row with zeros.
TEST(PackBits, HandCheckedRows) {
  // A long run is split so that no single byte is left over: 129 goes as 127 + 2 (82, FF) and 257
  // as 128 + 127 + 2.
  const Case cases[] = {
      {"single byte", {5}, {0x00, 5}},
      {"single zero", {0}, {}},
      {"all zero", Repeat(40, 0), {}},
      {"trailing zero after literals", {1, 2, 0}, {0x01, 1, 2}},
      {"pair inside literals stays literal", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
      {"pair starts a literal", {9, 9, 5}, {0x02, 9, 9, 5}},
      {"three equal bytes repeat", {7, 7, 7}, {0xFE, 7}},
      {"literal, run, literal", {1, 7, 7, 7, 2}, {0x00, 1, 0xFE, 7, 0x00, 2}},
      {"trailing zero run dropped", {1, 0, 0, 0}, {0x00, 1}},
      {"trailing pair alone", {4, 4}, {0x01, 4, 4}},
      {"trailing zero pair alone dropped", {0, 0}, {}},
      {"trailing zero pair after literal kept", {3, 0, 0}, {0x02, 3, 0, 0}},
      {"run 128", Repeat(128, 0xAA), {0x81, 0xAA}},
      {"run 129", Repeat(129, 0xAA), {0x82, 0xAA, 0xFF, 0xAA}},
      {"run 130", Repeat(130, 0xAA), {0x81, 0xAA, 0xFF, 0xAA}},
      {"run 257", Repeat(257, 0x55), {0x81, 0x55, 0x82, 0x55, 0xFF, 0x55}},
      {"zero run inside the row", Cat({{3}, Repeat(5, 0), {4}}), {0x00, 3, 0xFC, 0, 0x00, 4}},
      {"literal of 128", Count(1, 128), Cat({{0x7F}, Count(1, 128)})},
      {"literal of 129", Count(1, 129), Cat({{0x7F}, Count(1, 128), {0x00, 129}})},
      {"literal of 127 then a pair", Cat({Count(1, 127), {200, 200}}),
       Cat({{0x7F}, Count(1, 127), {200}, {0x00, 200}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Pack(c.row), c.expected) << c.name;
}

// The top three bits of a command hold the number of changed bytes minus one, so a command carries
// at most eight. The low five bits hold the offset from the end of the previous group. Thus 43
// means three bytes at offset 3.
TEST(DeltaRow, HandCheckedRows) {
  // Offset 31 in the command means that more offset bytes follow, each added, up to the first one
  // below 255. So 285 is 31 + 254, while 286 is 31 + 255 + 0; without the final 0 the decoder
  // would take the data byte for offset.
  const Case cases[] = {
      {"unchanged", {1, 2, 3}, {}, {1, 2, 3}},
      {"last byte of four", {0, 0, 0, 5}, {0x03, 5}},
      {"first byte", {5, 0, 0}, {0x00, 5}},
      {"offset 30 fits the command", At(40, 30, {7}), {0x1E, 7}},
      {"offset 31 takes an extension 0", At(40, 31, {7}), {0x1F, 0x00, 7}},
      {"offset 40", At(50, 40, {7}), {0x1F, 9, 7}},
      {"offset 285", At(300, 285, {7}), {0x1F, 0xFE, 7}},
      {"offset 286: 255 then 0", At(300, 286, {7}), {0x1F, 0xFF, 0x00, 7}},
      {"offset 541: two 255s then 0", At(600, 541, {7}), {0x1F, 0xFF, 0xFF, 0x00, 7}},
      {"nine changes: 8 and 1", Count(1, 9), Cat({{0xE0}, Count(1, 8), {0x00, 9}})},
      {"two groups, offset after the first", At(8, 2, {4, 0, 0, 6}), {0x02, 4, 0x02, 6}},
      {"group of three at the end", At(6, 3, {1, 2, 3}), {0x43, 1, 2, 3}},
      {"against a nonzero seed", {1, 9, 3}, {0x01, 9}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const Bytes seed = c.seed.empty() ? Bytes(c.row.size(), 0) : c.seed;
    EXPECT_EQ(Delta(c.row, seed), c.expected) << c.name;
  }
}

// With the top bit set, a command is a run: two bits of offset, then five bits of count minus 2.
// With it clear, it is a literal: four bits of offset, then three bits of count minus 1. So C1 is
// a run of three at offset 2, and 06 is seven literals at offset 0.
TEST(ReplacementDelta, HandCheckedRows) {
  // A field with all bits set is extended by further bytes, up to the first one below 255, and the
  // offset's extensions come before the count's. In 7F 05 02 the offset is 15 + 5 = 20 and the
  // count 8 + 2 = 10. For a run the bases are 3 and 33, so 288 is 33 + 255 + 0.
  const Case cases[] = {
      {"unchanged", {1, 2, 3}, {}, {1, 2, 3}},
      {"two equal bytes at offset 0", {6, 6}, {0x80, 6}},
      {"run at offset 2", {0, 0, 6, 6, 6}, {0xC1, 6}},
      {"run at offset 3 takes an extension 0", {0, 0, 0, 6, 6}, {0xE0, 0x00, 6}},
      {"run at offset 258: 255 then 0", At(270, 258, {6, 6}), {0xE0, 0xFF, 0x00, 6}},
      {"run of 32", Repeat(32, 6), {0x9E, 6}},
      {"run of 33 takes a count extension 0", Repeat(33, 6), {0x9F, 0x00, 6}},
      {"run of 288: count extension 255 then 0", Repeat(288, 6), {0x9F, 0xFF, 0x00, 6}},
      {"run of 287", Repeat(287, 6), {0x9F, 0xFE, 6}},
      {"literal at offset 14", At(16, 14, {9}), {0x70, 9}},
      {"literal at offset 15 takes an extension 0", At(16, 15, {9}), {0x78, 0x00, 9}},
      {"literal at offset 270: 255 then 0", At(280, 270, {9}), {0x78, 0xFF, 0x00, 9}},
      {"seven literals", Count(1, 7), Cat({{0x06}, Count(1, 7)})},
      {"eight literals take a count extension 0", Count(1, 8), Cat({{0x07, 0x00}, Count(1, 8)})},
      {"263 literals: count extension 255 then 0", Cat({Count(1, 255), Count(1, 8)}),
       Cat({{0x07, 0xFF, 0x00}, Count(1, 255), Count(1, 8)})},
      {"offset and count extensions", At(30, 20, Count(1, 10)), {0x7F, 5, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"a repeated byte goes to the run", {1, 2, 2}, {0x00, 1, 0x80, 2}},
      {"literals stop at a seed byte", {1, 2, 0, 4}, {0x01, 1, 2, 0x08, 4}},
      {"run over seed bytes", {5, 5, 5}, {0x81, 5}, {0, 5, 0}},
      // Inside a literal that already carries a count extension, a pair or a
      // single seed byte costs less as literal bytes than as commands.
      {"a pair inside a busy literal stays literal", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12},
       {0x07, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12}},
      {"a seed byte inside a busy literal stays literal", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11, 12},
       {0x07, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11, 12}},
      {"four equal bytes inside a busy literal are a run", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 10, 11},
       {0x07, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x82, 9, 0x01, 10, 11}},
  };
  for (const Case& c : cases) {
    const Bytes seed = c.seed.empty() ? Bytes(c.row.size(), 0) : c.seed;
    // The case name is printed on failure, since the loop would otherwise not tell which row went
    // wrong.
    EXPECT_EQ(Replace(c.row, seed), c.expected) << c.name;
  }
}

TEST(Encoders, NothingForEmptyOrNegativeCounts) {
  // The marker in out[0] shows whether an encoder wrote anything despite a useless count.
  uint8_t row[4] = {1, 2, 3, 4}, scratch[4] = {}, seed[4] = {}, out[8] = {0xEE};
  // -32768 is included because it has no positive counterpart in int16_t, so code that negates the
  // count would still hold a negative one.
  for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
    EXPECT_EQ(pcl::EncodePackBits(n, row, scratch, out), 0);
    EXPECT_EQ(pcl::EncodeDeltaRow(n, row, scratch, seed, out), 0);
    EXPECT_EQ(pcl::EncodeReplacementDelta(n, row, scratch, seed, out), 0);
  }
  EXPECT_EQ(out[0], 0xEE);
}

TEST(Encoders, EncodeFromTheScratchCopy) {
  // The row may be the scratch row itself (nothing to copy) or another buffer;
  // the scratch row then holds the row.
  Bytes row = {3, 3, 3, 1}, scratch(4), seed(4), out(8);
  // The four bytes are 81 03 for the run of three and 00 01 for the last literal.
  EXPECT_EQ(pcl::EncodeReplacementDelta(4, row.data(), scratch.data(), seed.data(), out.data()), 4);
  EXPECT_EQ(scratch, row);
  // Row and scratch are the same buffer here, so the input depends on the copy made by the call
  // before. The buffer out is used again and still holds 81 03 00 01 from that call, so a stale
  // result could not pass as FE 03 00 01.
  EXPECT_EQ(pcl::EncodePackBits(4, scratch.data(), scratch.data(), out.data()), 4);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xFE, 3, 0x00, 1}));
}

}  // namespace
