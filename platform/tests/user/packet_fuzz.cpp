// Queue datagrams may come from any process of the machine: decoding never
// fails badly, and what decodes encodes back to the same bytes.
#include <cstdlib>

#include "packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::user::Packet p;
  if (!plat::user::Decode(data, size, &p)) return 0;
  auto again = plat::user::Encode(p);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  return 0;
}
