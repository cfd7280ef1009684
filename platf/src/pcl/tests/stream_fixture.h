// A memory command sink and an escape table of markers: entry n is
// ESC&z<n>Q, so a stream shows which entry went where; the raster start and
// end keep their real commands so the decoder sees the raster's edges.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "pcl/command_sink.h"
#include "pcl/escape_table.h"
#include "pclstream/capture.h"

namespace pcltest {

inline std::string M(int n) { return "\x1b&z" + std::to_string(n) + "Q"; }

inline void SetEntry(uint8_t* table, unsigned n, const std::string& bytes) {
  uint8_t* at = table + 4 + 40 * n;
  at[0] = uint8_t(bytes.size());
  at[1] = uint8_t(bytes.size() >> 8);
  std::memcpy(at + 2, bytes.data(), std::min<size_t>(bytes.size(), 38));
}

// Entry 8 stays empty.
inline void FillMarkerTable(uint8_t* table) {
  std::memset(table, 0, pcl::kEscapeTableBytes);
  for (unsigned n = 0; n < pcl::kEscapeEntries; ++n)
    if (n != 8) SetEntry(table, n, M(int(n)));
  SetEntry(table, 67, "\x1b*r1A");
  SetEntry(table, 68, "\x1b*rC");
}

struct MemorySink : pcl::CommandSink {
  int32_t Write(const uint8_t* bytes, size_t length) override {
    if (failWrites) return -1107;
    data.append(reinterpret_cast<const char*>(bytes), length);
    return 0;
  }
  int32_t Flush() override { return 0; }
  std::string data;
  bool failWrites = false;
};

inline pclstream::DecodeResult Decode(const std::string& stream, pclstream::StreamCapture& capture) {
  return pclstream::DecodeStream({reinterpret_cast<const uint8_t*>(stream.data()), stream.size()}, capture);
}

}  // namespace pcltest
