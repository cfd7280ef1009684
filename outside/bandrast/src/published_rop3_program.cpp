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
  for (size_t i = 0; i < length; ++i) operands += formula[i] != 'a' && formula[i] != 'o' && formula[i] != 'x' && formula[i] != 'n';
  program.depth = uint8_t(std::min(operands, render24::kRopMaxDepth));
  return program;
}

}  // namespace bandrast
