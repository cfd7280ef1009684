// Bitmap and icon resources come from modules: any bytes must be refused or
// read without a read outside them.
#include <cstddef>
#include <cstdint>

#include "../../gdi/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::gdi::ReadDib(data, size, false);
  plat::gdi::ReadDib(data, size, true);
  return 0;
}
