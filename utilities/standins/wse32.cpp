// The environment's code library: WseGetDefaultCode answers the code that
// the machine's configuration gives as "WseDefaultCode" (0 when unset), so
// tests choose what the environment says.
#include <cstdint>

#include <nt/base.h>
#include <plat/root.h>

extern "C" __attribute__((visibility("default"))) uint32_t WINAPI WseGetDefaultCode() {
  return uint32_t(plat::machine::GetInt("WseDefaultCode", 0));
}
