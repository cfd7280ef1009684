// The link manager's command line: any text parses or is refused, and a
// request it accepts names a model of the table or the last one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string line;
  for (size_t i = 0; i + 1 < size; i += 2) line += char16_t(data[i] | (data[i + 1] << 8));
  if (auto r = linkman::ParseLinkCommand(line)) {
    if (!r->lastModel && !linkman::ModelSection(r->modelCode)) std::abort();
    (void)linkman::LinkStartLine(linkman::LinkType::HelpExe, u"x", *r, line);
  }
  return 0;
}
