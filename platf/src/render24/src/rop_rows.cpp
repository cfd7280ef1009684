/*
 * Applies raster operations to rows of bytes in two ways. For three operands, PrepareRop compiles
 * a code once, RopScratchBytes sizes the work area for a row length, and RunRopPlane then
 * interprets the tokens a whole row at a time. For pattern and destination alone, Rop2Row and
 * Rop2RowPattern work byte by byte through ApplyRop2. The two ways differ on exclusive-or: the
 * first is bitwise, the second takes the absolute difference.
 */
#include "rop_rows.h"

#include <algorithm>
#include <cstring>

#include "rop3_formulas.h"

namespace render24 {
namespace {

// Element-wise loops the compiler vectorises; operands may be the output.
void Min(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  // Min stands in for AND and Max for OR. They match the bitwise result when the bytes are 0 or
  // 255, but not in between: 0xF0 and 0x3C give 0x3C here, not 0x30.
  for (size_t i = 0; i < n; ++i) out[i] = std::min(a[i], b[i]);
}
void Max(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = std::max(a[i], b[i]);
}
void Xor(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}
void Not(uint8_t* out, const uint8_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~a[i]);
}

}  // namespace

RopProgram PrepareRop(uint8_t code) {
  RopProgram program;
  program.code = code;
  program.flags = Rop3Flags(code);
  program.length = static_cast<uint8_t>(Rop3Formula(code, program.tokens));
  // One scratch row per stack position.
  int depth = 0, worst = 0;
  // An operand raises the depth, n leaves it and a binary operator lowers it: "DSPDxax", for 0xE2,
  // peaks at 4.
  for (int i = 0; i < program.length; ++i) {
    const char t = program.tokens[i];
    if (t == 'D' || t == 'S' || t == 'P' || t == '0') {
      worst = std::max(worst, ++depth);
    } else if (t != 'n') {
      --depth;
    }
  }
  program.depth = static_cast<uint8_t>(std::min(worst, kRopMaxDepth));
  return program;
}

size_t RopScratchBytes(const RopProgram& program, size_t count) { return size_t{program.depth} * count; }

void RunRopPlane(const RopProgram& program, uint8_t* dst, const uint8_t* src, const uint8_t* pat, size_t count,
                 uint8_t* scratch) {
  switch (program.code) {
    case 0x00: std::memset(dst, 0, count); return;
    case 0xFF: std::memset(dst, 0xFF, count); return;
    case 0xAA: return;
    case 0xCC: std::memmove(dst, src, count); return;
    case 0xF0: std::memmove(dst, pat, count); return;
    default: break;
  }
  // A stack of rows: operands are pointers to their rows; a value computed
  // at stack position k lives in scratch row k, which no other live value
  // can hold; the last result goes straight to the destination.
  const uint8_t* stack[kRopMaxDepth];
  int top = 0;
  auto slot = [&](int position) { return scratch + size_t(position) * count; };
  for (int i = 0; i < program.length && top < kRopMaxDepth; ++i) {
    const char t = program.tokens[i];
    const bool last = i + 1 == program.length;
    switch (t) {
      // This pushes the live destination row, not a copy, so dst must stay unwritten until the
      // last token.
      case 'D': stack[top++] = dst; break;
      case 'S': stack[top++] = src; break;
      case 'P': stack[top++] = pat; break;
      case '0': {
        uint8_t* row = slot(top);
        std::memset(row, 0, count);
        stack[top++] = row;
        break;
      }
      case 'n': {
        if (top < 1) return;
        uint8_t* out = last ? dst : slot(top - 1);
        Not(out, stack[top - 1], count);
        stack[top - 1] = out;
        break;
      }
      default: {
        if (top < 2) return;
        const uint8_t* b = stack[--top];
        const uint8_t* a = stack[top - 1];
        // For "DSPDxax" the first x fills scratch row 2, a fills row 1, and the final x reads dst
        // and writes it in place. That works because each output byte depends only on input bytes
        // at the same index.
        uint8_t* out = last ? dst : slot(top - 1);
        if (t == 'a') {
          Min(out, a, b, count);
        } else if (t == 'o') {
          Max(out, a, b, count);
        } else {
          Xor(out, a, b, count);
        }
        stack[top - 1] = out;
      }
    }
  }
  // Covers a loop that ended without an operator writing to dst.
  if (top > 0 && stack[top - 1] != dst) std::memmove(dst, stack[top - 1], count);
}

// Acceptance depends on the code alone, so zero operands are enough to ask.
bool IsRop2(uint8_t code) {
  uint8_t ignored;
  return ApplyRop2(code, 0, 0, &ignored);
}

bool ApplyRop2(uint8_t code, uint8_t d, uint8_t p, uint8_t* out) {
  const uint8_t nd = static_cast<uint8_t>(255 - d), np = static_cast<uint8_t>(255 - p);
  // For d = 200 and p = 60 this gives 140, where a bitwise exclusive-or would give 244.
  const uint8_t diff = static_cast<uint8_t>(d > p ? d - p : p - d);
  uint8_t v;
  switch (code) {
    case 0x00: v = 0; break;
    case 0x05: v = static_cast<uint8_t>(255 - std::max(d, p)); break;
    case 0x0A: v = std::min(d, np); break;
    case 0x0F: v = np; break;
    case 0x50: v = std::min(p, nd); break;
    case 0x55: v = nd; break;
    case 0x5A: v = diff; break;
    case 0x5F: v = static_cast<uint8_t>(255 - std::min(d, p)); break;
    case 0xA0: v = std::min(d, p); break;
    case 0xA5: v = static_cast<uint8_t>(255 - diff); break;
    case 0xAA: v = d; break;
    case 0xAF: v = std::max(d, np); break;
    case 0xF0: v = p; break;
    case 0xF5: v = std::max(p, nd); break;
    case 0xFA: v = std::max(d, p); break;
    case 0xFF: v = 255; break;
    // Codes that need the source end here, with *out untouched.
    default: return false;
  }
  *out = v;
  return true;
}

void Rop2Row(uint8_t code, uint8_t* dst, uint8_t p, size_t count) {
  // The copy and short runs need no table: it costs 256 evaluations.
  if (code == 0xF0) {
    std::memset(dst, p, count);
    return;
  }
  if (count < 64) {
    uint8_t probe;
    if (!ApplyRop2(code, 0, 0, &probe)) return;
    for (size_t i = 0; i < count; ++i) ApplyRop2(code, dst[i], p, &dst[i]);
    return;
  }
  // With p fixed, the result depends only on the old destination byte, so 256 entries cover every
  // case. An unsupported code fails at d = 0, before dst changes.
  uint8_t table[256];
  for (int d = 0; d < 256; ++d) {
    if (!ApplyRop2(code, static_cast<uint8_t>(d), p, &table[d])) return;
  }
  for (size_t i = 0; i < count; ++i) dst[i] = table[dst[i]];
}

// The pattern byte changes along the row, so a table for one p would not serve.
void Rop2RowPattern(uint8_t code, uint8_t* dst, const uint8_t* pat, size_t count) {
  uint8_t probe;
  if (!ApplyRop2(code, 0, 0, &probe)) return;
  for (size_t i = 0; i < count; ++i) ApplyRop2(code, dst[i], pat[i], &dst[i]);
}

}  // namespace render24
