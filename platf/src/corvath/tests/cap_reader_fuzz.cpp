// Feeds arbitrary bytes through the reader's layers as the loader does once
// a file is in memory: index, record copies, tables and their cells.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cap_database.h"
#include "cap_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kCapMinFileSize || size > kCapMaxFileSize) return 0;
  std::vector<uint8_t> file(data, data + size);  // exact bounds for the sanitizers
  CapIndex index(new CapMemoryStream(file.data(), file.data() + size, file.data() + 12), 0);
  if (!index.IsValid()) return 0;
  std::vector<uint32_t> types(static_cast<size_t>(index.Count()) + 1);
  index.GetTypes(types.data());
  uint8_t cell[128];
  for (int32_t i = 0; i < index.Count(); ++i) {
    uint32_t type = types[static_cast<size_t>(i)];
    index.Read(type, 0, cell, sizeof cell);
    CapTable table(index.SubStream(type, 0));
    if (!table.IsValid()) continue;
    uint32_t keys[8] = {};
    for (uint32_t k = 0; k < 64; ++k) {
      for (uint32_t d = 0; d < 8; ++d) keys[d] = (k >> d) & 3;
      if (table.Dimensions() > 8) break;
      table.Read(keys, 0, cell, sizeof cell);
      table.Pointer(keys);
      delete table.SubStream(keys, 2);
    }
  }
  return 0;
}
