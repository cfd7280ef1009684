// The page description parser on arbitrary text: it answers or refuses,
// and every refusal names a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  brvprint::ParseError error;
  auto d = brvprint::ParseDescription(text, "fuzz", &error);
  if (!d && (error.where.line < 1 || error.message.empty())) std::abort();
  if (d && d->pages.empty()) std::abort();
  return 0;
}
