/*
 * Turns a one-byte raster operation code into its postfix formula, derives flags from the operands
 * that formula names, and evaluates a formula on single bytes. Rop3Flags gets its text through
 * Rop3Formula, while EvaluateRop3Bits runs whatever formula the caller passes. No state is kept
 * between calls.
 */
#include "rop3_formulas.h"

#include <cstring>

namespace render24 {
namespace {

// The codes flagged for an operand that the evaluation needs twice: each
// combines two exclusive-or pairs that share an operand.
constexpr uint8_t kRepeatCodes[] = {0x17, 0x18, 0x24, 0x2B, 0x42, 0x4D, 0x71,
                                    0x8E, 0xB2, 0xBD, 0xD4, 0xDB, 0xE7, 0xE8};

}  // namespace

int Rop3Formula(uint8_t code, char (&out)[14]) {
  const char* base = kRop3Formulas[code < 0x80 ? code : 0xFF - code];
  int n = static_cast<int>(std::strlen(base));
  std::memcpy(out, base, static_cast<size_t>(n));
  // Dropping a final n or adding one inverts the result: 0xCC looks up 0x33, "Sn", and becomes
  // "S", while 0xFF looks up "0" and becomes "0n".
  if (code >= 0x80) {
    if (n > 0 && out[n - 1] == 'n') {
      --n;
    } else {
      out[n++] = 'n';
    }
  }
  out[n] = '\0';
  return n;
}

uint8_t Rop3Flags(uint8_t code) {
  char formula[14];
  Rop3Formula(code, formula);
  int counts[3] = {0, 0, 0};  // S, P, D
  for (const char* c = formula; *c; ++c) {
    if (*c == 'S') ++counts[0];
    if (*c == 'P') ++counts[1];
    if (*c == 'D') ++counts[2];
  }
  uint8_t flags = 0;
  int distinct = 0;
  for (int i = 0; i < 3; ++i) {
    if (counts[i] > 0) {
      flags |= static_cast<uint8_t>(1 << i);
      ++distinct;
    }
  }
  for (uint8_t c : kRepeatCodes)
    if (c == code) flags |= kRopRepeatsOperand;
  if (distinct == 1) flags |= kRopOneOperand;
  if (distinct == 2) flags |= kRopTwoOperands;
  return flags;
}

uint8_t EvaluateRop3Bits(const char* formula, uint8_t p, uint8_t s, uint8_t d) {
  uint8_t stack[16];
  int top = 0;
  // The bound ends the loop once all 16 entries are filled, so no push lands past the array.
  // Operators short of operands are skipped.
  for (const char* c = formula; *c && top <= 15; ++c) {
    switch (*c) {
      case 'P': stack[top++] = p; break;
      case 'S': stack[top++] = s; break;
      case 'D': stack[top++] = d; break;
      case '0': stack[top++] = 0; break;
      case 'n':
        if (top >= 1) stack[top - 1] = static_cast<uint8_t>(~stack[top - 1]);
        break;
      default:
        if (top >= 2) {
          const uint8_t b = stack[--top], a = stack[top - 1];
          stack[top - 1] = *c == 'a' ? a & b : *c == 'o' ? a | b : a ^ b;
        }
    }
  }
  return top > 0 ? stack[top - 1] : 0;
}

}  // namespace render24
