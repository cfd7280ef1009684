// Row kernels of the raster operations on 8-bit planes. A block transfer
// evaluates its formula per channel with a = min, o = max, x = exclusive or,
// n = not (255 - v), token by token over whole rows; the pixel, line and
// scan-row primitives use the sixteen two-operand codes, whose exclusive-or
// forms mean abs(D - P).
#pragma once

#include <cstddef>
#include <cstdint>

namespace render24 {

inline constexpr int kRopMaxDepth = 8;

struct RopProgram {
  uint8_t code = 0xAA;
  uint8_t flags = 0;
  uint8_t length = 0;
  uint8_t depth = 0;  // value rows the evaluation needs beside D, S and P
  char tokens[14] = {};
};

// Prepares the evaluation of a code's formula.
RopProgram PrepareRop(uint8_t code);

// Bytes of scratch RunRopPlane needs for rows of count bytes.
size_t RopScratchBytes(const RopProgram& program, size_t count);

// dst[i] = f(src[i], dst[i], pat[i]) for one plane; src and pat are full rows
// of count bytes (null when the formula does not use them). scratch holds
// RopScratchBytes bytes.
void RunRopPlane(const RopProgram& program, uint8_t* dst, const uint8_t* src, const uint8_t* pat, size_t count,
                 uint8_t* scratch);

// The sixteen two-operand codes per channel; false (and d unchanged) for any
// other code.
bool ApplyRop2(uint8_t code, uint8_t d, uint8_t p, uint8_t* out);
bool IsRop2(uint8_t code);
// The same over a row with one colour byte.
void Rop2Row(uint8_t code, uint8_t* dst, uint8_t p, size_t count);
// The same over a row with a row of pattern bytes.
void Rop2RowPattern(uint8_t code, uint8_t* dst, const uint8_t* pat, size_t count);

}  // namespace render24
