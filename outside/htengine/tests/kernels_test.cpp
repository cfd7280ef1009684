// The inner loops against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"

namespace {

using namespace htengine;

// One row of input and output for a diffusion kernel. Tones and codes have the padded length, and
// `error` has one spare cell at each end, so pixel x keeps its error at x + 1 and a neighbour's
// share can be written without a bounds test.
struct Row {
  std::vector<uint8_t> tone, codes;
  std::vector<int32_t> error;
  Row(int width, std::mt19937& random) : tone(PaddedWidth(width)), codes(PaddedWidth(width)), error(width + 2) {
    // About a quarter of the tones are forced to exactly 0 or 255, which pass no error on and
    // would otherwise be rare. The padding stays 0.
    for (int x = 0; x < width; ++x) tone[x] = static_cast<uint8_t>(random() % 4 == 0 ? (random() % 2) * 255 : random() % 256);
  }
};

// Two rows in one pass get exactly the dots and errors of two passes.
TEST(Kernels, PairedDiffusionMatchesSingleRows) {
  LevelTables tables;
  MakeLevelTables(2, tables);
  std::mt19937 random(5);
  // The pairs cover equal widths, either row being the longer, a single pixel, and a difference of
  // one.
  const int widths[][2] = {{40, 40}, {64, 17}, {17, 64}, {1, 30}, {100, 99}};
  for (const auto& w : widths) {
    for (bool leftward : {false, true}) {
      Row a(w[0], random), b(w[1], random);
      // Both routes must start from the same tones and errors, so the copies are made before the
      // first pass.
      Row a2 = a, b2 = b;
      for (int pass = 0; pass < 3; ++pass) {  // errors from the row above too
        // The comparison flips the direction on each pass, starting with `leftward`.
        DiffuseTwo(a.tone.data(), a.error.data(), w[0], leftward != (pass & 1), tables, a.codes.data());
        DiffuseTwo(b.tone.data(), b.error.data(), w[1], leftward != (pass & 1), tables, b.codes.data());
        DiffuseTwoPair(DiffusionRow{a2.tone.data(), a2.error.data(), a2.codes.data(), w[0]},
                       DiffusionRow{b2.tone.data(), b2.error.data(), b2.codes.data(), w[1]}, leftward != (pass & 1),
                       tables);
        // Whole vectors are compared, so the padding after the row and the end cells of `error`
        // have to match as well.
        ASSERT_EQ(a.codes, a2.codes) << w[0] << "," << w[1] << " leftward " << leftward;
        ASSERT_EQ(b.codes, b2.codes);
        ASSERT_EQ(a.error, a2.error);
        ASSERT_EQ(b.error, b2.error);
      }
    }
  }
}

// Serpentine diffusion to the nearest level, written plainly: the error of
// tones 0 and 255 is dropped, shares 7, 3, 5, 1 / 16 rounded from 8.
void ReferenceMulti(const uint8_t* tone, int32_t* error, int width, bool leftward, int levels, uint8_t* codes) {
  const int top = levels - 1;
  // With this shift e[-1] and e[width] are the spare cells, and the first pixel can write behind
  // itself in either direction.
  int32_t* e = error + 1;
  // `last` is the error of the pixel before. `pending` is what the cell below that pixel has
  // gathered so far; it lacks the share of the current pixel.
  int32_t last = 0, pending = 0;
  const int step = leftward ? -1 : 1;
  int x = leftward ? width - 1 : 0;
  for (int n = 0; n < width; ++n, x += step) {
    const int t = tone[x];
    // Errors are stored in sixteenths and scaled here. With two levels, tone 100 leaves error 100;
    // if the next tone is also 100 and nothing came from above, v is 100 + (708 >> 4) = 144, which
    // prints and leaves -111.
    const int v = (t == 0 || t == 255) ? t : t + ((e[x] + 7 * last + 8) >> 4);
    // With four levels v = 100 gives (600 + 255) / 510 = level 1, which stands for 85, so the
    // error is 15. The clamp is needed because the added error can take v below 0 or above 255.
    const int level = v <= 0 ? 0 : std::min(top, (v * top * 2 + 255) / 510);
    const int err = v - (level * 255 + top / 2) / top;
    // With three levels the full level is written as code 3, so code 2 does not occur.
    codes[x] = static_cast<uint8_t>(levels == 3 && level == 2 ? 3 : level);
    // The row is updated in place. The cell behind has been read already, so it can now take its
    // share for the next row. In all a cell gets 1 part from the pixel before, 5 from its own and
    // 3 from the one after.
    e[x - step] = pending + 3 * err;
    pending = 5 * err + last;
    last = err;
  }
  // No pixel follows to add its 3 parts, so the last cell is stored as it stands. The share that
  // would fall beyond the row is dropped.
  e[x - step] = pending;
}

// Rows of several planes (their own level counts) in one pass get exactly the
// codes and errors of single passes and of the plain definition, for every
// group size and mix of level counts, widths around the four-pixel blocks.
TEST(Kernels, GroupedMultiLevelDiffusionMatchesSingleRows) {
  const std::vector<int> mixes[] = {
      {3, 4, 8, 4, 3, 2},  // every count, eight levels among them
      {2, 2, 2, 2, 2},     // two levels only
      {3, 2, 3, 3},        // at most three
      {4, 2, 4, 3, 4},     // at most four
      {8, 8, 4, 2},
  };
  std::mt19937 random(11);
  for (const std::vector<int>& levels : mixes) {
    const int planes = static_cast<int>(levels.size());
    std::vector<LevelTables> tables(planes);
    for (int k = 0; k < planes; ++k) MakeLevelTables(levels[k], tables[k]);
    // Each count takes the first rows of the mix, so the group's highest level count can change:
    // the first mix reaches eight levels only from three rows on.
    for (int count = 1; count <= planes; ++count)
      for (int width : {1, 2, 3, 4, 5, 8, 33, 700}) {
        std::vector<Row> alone, grouped, reference;
        for (int k = 0; k < count; ++k) alone.emplace_back(width, random);
        grouped = reference = alone;
        for (int pass = 0; pass < 4; ++pass) {
          const bool leftward = (pass & 1) != 0;
          // Six is the length of the longest mix.
          DiffusionRow rows[6];
          const LevelTables* t[6];
          for (int k = 0; k < count; ++k) {
            // A single pass is a group of one, hence the addresses of one row and one table
            // pointer.
            const DiffusionRow one{alone[k].tone.data(), alone[k].error.data(), alone[k].codes.data(), width};
            const LevelTables* own = &tables[k];
            DiffuseMultiGroup(&one, &own, 1, leftward);
            ReferenceMulti(reference[k].tone.data(), reference[k].error.data(), width, leftward, levels[k],
                           reference[k].codes.data());
            rows[k] = DiffusionRow{grouped[k].tone.data(), grouped[k].error.data(), grouped[k].codes.data(), width};
            t[k] = &tables[k];
          }
          DiffuseMultiGroup(rows, t, count, leftward);
          for (int k = 0; k < count; ++k) {
            const std::string where = std::to_string(count) + " rows of " + std::to_string(planes) + ", row " +
                                      std::to_string(k) + ", width " + std::to_string(width) + ", pass " +
                                      std::to_string(pass);
            // The single pass is checked against the definition first, so a failure in the later
            // checks points at the grouping.
            ASSERT_EQ(reference[k].codes, alone[k].codes) << where;
            ASSERT_EQ(reference[k].error, alone[k].error) << where;
            ASSERT_EQ(reference[k].codes, grouped[k].codes) << where;
            ASSERT_EQ(reference[k].error, grouped[k].error) << where;
          }
        }
      }
  }
}

// Two-level rows of runs of tones 0 and 255 between greys, in both
// directions, against the plain definition.
TEST(Kernels, TwoLevelRowsOfExactTonesFollowTheDefinition) {
  LevelTables tables;
  MakeLevelTables(2, tables);
  std::mt19937 random(21);
  for (int width : {15, 16, 40, 333}) {
    Row row(width, random), reference = row;
    // Of every three stretches of 20 pixels, two get runs of seven 0s and seven 255s by turns, and
    // the third keeps its random tones. Widths 15 and 16 therefore hold exact tones only. Both
    // rows are changed alike.
    for (int x = 0; x < width; ++x)
      if ((x / 20) % 3 != 2) row.tone[x] = reference.tone[x] = (x / 7) % 2 ? 255 : 0;
    for (int pass = 0; pass < 4; ++pass) {
      const bool leftward = (pass & 1) != 0;
      DiffuseTwo(row.tone.data(), row.error.data(), width, leftward, tables, row.codes.data());
      ReferenceMulti(reference.tone.data(), reference.error.data(), width, leftward, 2, reference.codes.data());
      ASSERT_EQ(row.codes, reference.codes) << width << " pass " << pass;
      ASSERT_EQ(row.error, reference.error) << width << " pass " << pass;
    }
  }
}

// Packed two-level thresholds and multi-level codes against a plain loop.
TEST(Kernels, ThresholdRowsMatchTheirDefinition) {
  std::mt19937 random(9);
  std::vector<uint8_t> threshold(80);
  // Thresholds end at 254, so tone 255 exceeds each of them, and tone 0 exceeds none.
  for (int i = 0; i < 64; ++i) threshold[i] = static_cast<uint8_t>(random() % 255);
  // The first 16 are repeated at the end, so a read running past entry 63 finds the values that x
  // & 63 would give.
  for (int i = 64; i < 80; ++i) threshold[i] = threshold[i - 64];
  for (int levels : {2, 3, 4, 8}) {
    LevelTables tables;
    MakeLevelTables(levels, tables);
    for (int width : {1, 15, 16, 37, 130}) {
      Row row(width, random);
      std::vector<uint8_t> codes(PaddedWidth(width)), packed((width + 7) / 8 + 2);
      ThresholdMulti(row.tone.data(), threshold.data(), width, tables, codes.data());
      if (levels == 2) ThresholdTwoPacked(row.tone.data(), threshold.data(), width, packed.data());
      for (int x = 0; x < width; ++x) {
        const int t = row.tone[x], s = t * (levels - 1);
        // The quotient is the level surely reached, and the remainder decides on one more. With
        // four levels tone 100 gives s = 300: level 1, or 2 where the threshold is below 45. Tone
        // 255 leaves remainder 0 and so cannot pass the top.
        int level = s / 255 + (s % 255 > threshold[x & 63] ? 1 : 0);
        if (levels == 2) level = t > threshold[x & 63] ? 1 : 0;
        const int code = levels == 3 && level == 2 ? 3 : level;
        ASSERT_EQ(codes[x], code) << "levels " << levels << " x " << x << " tone " << t;
        if (levels == 2) {
          // The leftmost pixel is the high bit: x = 10 is bit 5 of byte 1.
          ASSERT_EQ((packed[x >> 3] >> (7 - (x & 7))) & 1, code) << x;
        }
      }
    }
  }
}

}  // namespace
