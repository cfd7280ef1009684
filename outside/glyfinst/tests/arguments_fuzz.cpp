// Command lines and font lists of any text: the first line is split as a
// command line, the rest read as a list; both end with an answer.
#include <plat/process.h>
#include <plat/text.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\n');
  const std::string_view line = text.substr(0, split);
  GlyfinstArguments args;
  ParseGlyfinstArguments(plat::process::SplitCommandLine(u"glyfinst " + plat::ToUtf16(line)), &args);
  std::vector<std::u16string> fonts;
  if (split != std::string_view::npos) ParseFontList(text.substr(split + 1), &fonts);
  return 0;
}
