// The launcher's list entries: any line parses or is refused, and an
// accepted code is a plain folder name within its 13 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "language_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  langsetup::LanguageEntry e{};
  if (langsetup::ParseLanguageEntry(std::string_view(reinterpret_cast<const char*>(data), size), &e)) {
    const size_t n = ::strnlen(e.code, sizeof e.code);
    if (n == 0 || n > 13) std::abort();
    for (size_t i = 0; i < n; ++i)
      if (e.code[i] == '\\' || e.code[i] == '.' || e.code[i] == ' ') std::abort();
    if (e.displayName[39] != 0) std::abort();
  }
  return 0;
}
