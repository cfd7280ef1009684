// The ternary raster operations: formulas and per-code flags.
#pragma once

#include <cstdint>

namespace render24 {

// Formulas of codes 0x00-0x7F over D, S and P with a, o, x, n and 0.
extern const char* const kRop3Formulas[128];

inline constexpr uint8_t kRopUsesS = 0x01;
inline constexpr uint8_t kRopUsesP = 0x02;
inline constexpr uint8_t kRopUsesD = 0x04;
inline constexpr uint8_t kRopRepeatsOperand = 0x08;
inline constexpr uint8_t kRopOneOperand = 0x10;
inline constexpr uint8_t kRopTwoOperands = 0x20;

// The formula of any code: a stored one, or for 0x80 and above the formula
// of 0xFF - code with its final n removed, or an n appended. Writes at most
// 13 characters with the NUL; answers the length.
int Rop3Formula(uint8_t code, char (&out)[14]);

// The flags of a code, worked out from its formula.
uint8_t Rop3Flags(uint8_t code);

// Evaluates a formula bitwise (a and, o or, x xor, n not): on P=0xF0,
// S=0xCC, D=0xAA every code's formula gives the code itself.
uint8_t EvaluateRop3Bits(const char* formula, uint8_t p, uint8_t s, uint8_t d);

}  // namespace render24
