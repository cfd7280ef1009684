/*
 * Works out hatch pixels by arithmetic on their position, so no pattern tables are stored. A size
 * is checked once with IsHatchSize, then HatchBit is asked pixel by pixel.
 */
#include "hatch.h"

namespace render24 {

bool IsHatchSize(int rows, int columns) {
  static constexpr int kSizes[][2] = {{8, 8}, {8, 16}, {16, 16}, {16, 32}, {32, 32}};
  for (const auto& s : kSizes)
    if (s[0] == rows && s[1] == columns) return true;
  return false;
}

bool HatchBit(int style, int rows, int columns, int x, int y) {
  if (rows <= 0 || columns < rows || x < 0 || y < 0 || x >= columns || y >= rows) return false;
  // With 8 rows by 16 columns k is 2, so row 3 sets columns 6 and 7 forward, 8 and 9 backward.
  const int k = columns / rows;
  const bool horizontal = y == 0;
  const bool vertical = x == 0;
  const bool forward = x >= y * k && x < y * k + k;
  const bool backward = (columns - 1 - x) / k == y;
  switch (style) {
    case 0: return horizontal;
    case 1: return vertical;
    case 2: return forward;
    case 3: return backward;
    case 4: return horizontal || vertical;
    case 5: return forward || backward;
    default: return false;
  }
}

}  // namespace render24
