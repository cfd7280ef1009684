// Port configuration files are written by hand: any bytes give a
// configuration or an error, never a crash.
#include <cstdint>
#include <string_view>

#include "port_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::parport::PortConfig config;
  plat::parport::ParsePortConfig(std::string_view(reinterpret_cast<const char*>(data), size), &config);
  return 0;
}
