// The reply and new-value parsers on any bytes: results stay in range and
// every offset handed back lies inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <pmlman/pml_codes.h>

#include "pml_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> message(data, data + size);
  uint8_t value[PML_VALUE_ROOM];
  uint8_t type = 0;
  const long r = pml::ParseReply(message.data(), message.size(), value, sizeof value, &type);
  if (r > long(size) || r < -19) std::abort();
  bool complete = false;
  for (const pml::NewValue& v : pml::ParseNewValues(message.data(), message.size(), &complete)) {
    if (v.id + v.idLength > size || v.value + v.valueLength > size || v.idLength > PML_MAX_OBJECT_ID) std::abort();
  }
  return 0;
}
