// Command lines of any text: every one gives a command with a model code
// from the line or the fallback, and a text no longer than the line.
#include <plat/testing.h>
#include <plat/text.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "monitor_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::testing::TempRoot root;
  const std::u16string line = plat::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const statmon::MonitorCommand command = statmon::ParseMonitorCommandLine(line);
  // A fresh machine has no "curprinter": the fallback is 14.
  if (!statmon::IsModelCode(command.modelCode)) std::abort();
  if (command.text.size() > line.size()) std::abort();
  return 0;
}
