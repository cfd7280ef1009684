// The six hatch styles as bit patterns of h rows by w columns.
#pragma once

#include <cstdint>

namespace render24 {

inline constexpr int kHatchStyles = 6;

// The sizes a hatched brush can take: 8x8, 8x16, 16x16, 16x32, 32x32.
bool IsHatchSize(int rows, int columns);

// Whether column x of row y is set in the pattern of a style (0 horizontal,
// 1 vertical, 2 forward diagonal, 3 backward diagonal, 4 cross, 5 diagonal
// cross); false for any other style or a position outside the pattern.
bool HatchBit(int style, int rows, int columns, int x, int y);

}  // namespace render24
