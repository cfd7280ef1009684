// Dialog templates come from resource modules: any bytes must be refused
// or read without a read outside them.
#include <cstddef>
#include <cstdint>

#include "dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::user::DialogTemplate t;
  plat::user::ParseDialogTemplate(data, size, &t);
  return 0;
}
