/*
 * Checks HatchBit and IsHatchSize by drawing whole patterns as text and by counting set pixels.
 * Picture turns one style and size into lines of # and dots, which the first two tests compare
 * with expected drawings. The last test covers accepted sizes and out-of-range coordinates.
 */
#include <gtest/gtest.h>

#include <string>

#include "hatch.h"

namespace render24 {
namespace {

// Sizes go rows first, but coordinates go x first. Each line takes columns + 1 characters, which
// is why sixteen-column pictures are cut at multiples of 17.
std::string Picture(int style, int rows, int columns) {
  std::string out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) out += HatchBit(style, rows, columns, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(Hatch, EightByEightStyles) {
  EXPECT_EQ(Picture(0, 8, 8),
            "########\n........\n........\n........\n........\n........\n........\n........\n");
  EXPECT_EQ(Picture(1, 8, 8),
            "#.......\n#.......\n#.......\n#.......\n#.......\n#.......\n#.......\n#.......\n");
  EXPECT_EQ(Picture(2, 8, 8),
            "#.......\n.#......\n..#.....\n...#....\n....#...\n.....#..\n......#.\n.......#\n");
  EXPECT_EQ(Picture(3, 8, 8),
            ".......#\n......#.\n.....#..\n....#...\n...#....\n..#.....\n.#......\n#.......\n");
  EXPECT_EQ(Picture(4, 8, 8),
            "########\n#.......\n#.......\n#.......\n#.......\n#.......\n#.......\n#.......\n");
  EXPECT_EQ(Picture(5, 8, 8),
            "#......#\n.#....#.\n..#..#..\n...##...\n...##...\n..#..#..\n.#....#.\n#......#\n");
  EXPECT_EQ(Picture(6, 8, 8).find('#'), std::string::npos);  // no such style
}

TEST(Hatch, WidePatternsHaveWideDiagonals) {
  // x scale 2, y scale 1: eight rows of sixteen columns, two pixels a row.
  EXPECT_EQ(Picture(2, 8, 16).substr(0, 17 * 3), "##..............\n..##............\n....##..........\n");
  EXPECT_EQ(Picture(3, 8, 16).substr(0, 17 * 2), "..............##\n............##..\n");
  for (int y = 0; y < 8; ++y) {
    int set = 0;
    for (int x = 0; x < 16; ++x) set += HatchBit(2, 8, 16, x, y);
    EXPECT_EQ(set, 2);
  }
}

TEST(Hatch, Sizes) {
  for (auto [rows, columns] : {std::pair{8, 8}, {8, 16}, {16, 16}, {16, 32}, {32, 32}}) {
    EXPECT_TRUE(IsHatchSize(rows, columns));
    int diagonal = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) diagonal += HatchBit(2, rows, columns, x, y);
    // The diagonal's pixel total equals the column count: 8x16 gives 16, two a row, and 32x32
    // gives 32, one a row on average.
    EXPECT_EQ(diagonal, columns) << rows << "x" << columns;
  }
  // Order matters: 8 rows by 16 columns is accepted, the reverse is not.
  EXPECT_FALSE(IsHatchSize(16, 8));
  EXPECT_FALSE(IsHatchSize(24, 24));
  // Row 0 of style 0 is fully set, so false here can only come from x being outside the pattern.
  EXPECT_FALSE(HatchBit(0, 8, 8, 8, 0));
  EXPECT_FALSE(HatchBit(0, 8, 8, -1, 0));
}

}  // namespace
}  // namespace render24
