// Any bytes as a reply of each kind and as a trap report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view m(reinterpret_cast<const char*>(data), size);
  BYTE out[8];
  for (uint8_t command : {netpml::kGetRequest, netpml::kEnableTrap, netpml::kDisableTrap}) {
    netpml::Value v;
    if (netpml::ParseReply(m, command, &v) == netpml::kOk) {
      netpml::PutValue(v, out, sizeof out);
      netpml::PutValue(v, out, 2);
    }
  }
  std::string id;
  netpml::Value v;
  if (netpml::ParseTrap(m, &id, &v)) {
    netpml::RowOf(id);
    netpml::PutValue(v, out, sizeof out);
  }
  return 0;
}
