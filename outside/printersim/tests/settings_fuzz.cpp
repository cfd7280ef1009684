// Settings files are written by hand and by other processes: any bytes must
// parse, and what the parse gives must format and parse back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <printersim/settings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const printersim::Settings s = printersim::ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = printersim::FormatSettings(s);
  if (printersim::FormatSettings(printersim::ParseSettings(text)) != text) std::abort();
  printersim::DeviceIdBytes(s);
  return 0;
}
