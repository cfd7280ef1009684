// The custom-paper dialog's text on arbitrary input, in both units: the
// text is never changed and every answer fits a 16-bit pixel count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<WCHAR> text(size / 2 + 1, 0);
  if (size >= 2) std::memcpy(text.data(), data, size / 2 * 2);
  const std::vector<WCHAR> before = text;
  for (int16_t units : {int16_t(0), int16_t(1)}) {
    if (ConvertIMToPixels(text.data(), units) > 65535) std::abort();
    if (text != before) std::abort();
  }
  return 0;
}
