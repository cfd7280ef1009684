// The per-row inner loops: tones to level codes (threshold array or error
// diffusion), and level codes to packed bit rows.
//
// Code rows and tone rows are padded: their buffers hold the width rounded up
// to a multiple of 16, plus 16 bytes.
#pragma once

#include <cstdint>

namespace htengine {

constexpr int kRowPad = 32;
constexpr int kMaskWidth = 64;
inline int PaddedWidth(int width) { return ((width + 15) & ~15) + kRowPad; }

// Level quantisation of one plane with L levels (2, 3, 4 or 8).
struct LevelTables {
  int levels = 2;
  uint8_t code[8] = {};  // level -> level code (3 levels: 0, 1, 3)
  // Threshold array: level = base[t] + (frac[t] > threshold), frac 0..255.
  uint8_t base[256] = {};
  uint8_t frac[256] = {};
  // Error diffusion: entry (v + kDiffusionBias) & 1023 is (value << 8) | code
  // of the level nearest to v; keep[t] is 0 for tones 0 and 255, which print
  // exactly and pass no error on, else -1.
  int32_t quant[1024] = {};
  int32_t keep[256] = {};
  int32_t base16[256] = {};  // 16 t + 8, far out of range for 0 and 255
  // The same quantisation by comparisons, for rows diffused side by side in
  // vector lanes: a value above above[k] reaches level k + 1, whose value and
  // code exceed level k's by valueStep[k] and codeStep[k]. Entries past the
  // top level never hold.
  int32_t above[7] = {};
  int32_t valueStep[7] = {};
  int32_t codeStep[7] = {};
};
constexpr int kDiffusionBias = 384;

void MakeLevelTables(int levels, LevelTables& tables);

// Threshold array: `threshold` is a 64-periodic row (threshold[x & 63]).
void ThresholdTwo(const uint8_t* tone, const uint8_t* threshold, int width, uint8_t* codes);
// Two levels straight into a packed bit row.
void ThresholdTwoPacked(const uint8_t* tone, const uint8_t* threshold, int width, uint8_t* out);
void ThresholdMulti(const uint8_t* tone, const uint8_t* threshold, int width, const LevelTables& tables,
                    uint8_t* codes);

// Serpentine error diffusion (weights 7, 3, 5, 1 / 16). `error` holds width
// + 2 entries: entry x + 1 is the weighted error the row above left for
// pixel x (x 16), and receives what this row leaves for the next one.
void DiffuseTwo(const uint8_t* tone, int32_t* error, int width, bool leftward, const LevelTables& tables,
                uint8_t* codes);
// Two rows of different planes (independent of each other) in one pass;
// each gets exactly what DiffuseTwo would give it. Widths may differ.
struct DiffusionRow {
  const uint8_t* tone;
  int32_t* error;
  uint8_t* codes;
  int width;
};
void DiffuseTwoPair(const DiffusionRow& a, const DiffusionRow& b, bool leftward, const LevelTables& tables);
// Rows of different planes, all of rows[0].width, each with its own tables
// (any level count), in one pass; each gets exactly what it would get alone.
void DiffuseMultiGroup(const DiffusionRow* rows, const LevelTables* const* tables, int count, bool leftward);

// Bit `bit` of each code, packed most significant pixel first, into `out`
// ((width + 7) / 8 bytes plus room to a multiple of 2 bytes).
void PackBitRow(const uint8_t* codes, int width, int bit, uint8_t* out);

// First byte that is not zero and the length from it to the last one; both 0
// for an all-zero row.
void InkRange(const uint8_t* row, int bytes, uint16_t& first, uint16_t& length);

// Row of tones at a plane's resolution: every source pixel through the table,
// repeated `factor` times.
void ExpandTones(const uint8_t* ink, int sourceWidth, const uint8_t* table, int factor, uint8_t* tone);
// The same without a table (the plane's tones are its ink); reads and writes
// whole blocks of 16 source pixels.
void RepeatPixels(const uint8_t* ink, int sourceWidth, int factor, uint8_t* tone);
// Generic resampling: tone[i] = table[ink[map[i]]].
void MapTones(const uint8_t* ink, const uint32_t* map, int width, const uint8_t* table, uint8_t* tone);

}  // namespace htengine
