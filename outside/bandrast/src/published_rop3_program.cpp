#include <algorithm>
#include <cstring>

#include "published_rop3.h"

namespace bandrast {

render24::RopProgram PublishedRop(uint8_t code) {
  render24::RopProgram program = render24::PrepareRop(code);
  const char* formula = kPublishedRop3[code];
  const size_t length = std::strlen(formula);
  if (length == 0 || length >= sizeof program.tokens) return program;
  std::memcpy(program.tokens, formula, length + 1);
  program.length = uint8_t(length);
  // Every operand may stand on the stack at once: an upper bound of the
  // rows the evaluation needs.
  int operands = 0;
  uint8_t uses = 0;
  for (size_t i = 0; i < length; ++i) {
    const char t = formula[i];
    operands += t != 'a' && t != 'o' && t != 'x' && t != 'n';
    uses |= t == 'S' ? render24::kRopUsesS : t == 'P' ? render24::kRopUsesP : t == 'D' ? render24::kRopUsesD : 0;
  }
  program.depth = uint8_t(std::min(operands, render24::kRopMaxDepth));
  // The operands this formula reads, which the caller may leave unset else.
  program.flags = uint8_t((program.flags & ~(render24::kRopUsesS | render24::kRopUsesP | render24::kRopUsesD)) | uses);
  return program;
}

}  // namespace bandrast
