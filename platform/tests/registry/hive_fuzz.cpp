// A hive file may be damaged on disk: any bytes are refused or give a tree
// that writes back to bytes which parse to the same tree.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::reg::Hive hive;
  if (!plat::reg::Parse(data, size, &hive)) return 0;
  const std::vector<uint8_t> bytes = plat::reg::Serialize(hive);
  plat::reg::Hive again;
  if (!plat::reg::Parse(bytes.data(), bytes.size(), &again) || plat::reg::Serialize(again) != bytes) std::abort();
  return 0;
}
