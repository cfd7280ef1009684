// Builds capability file images byte by byte for the tests, and writes them
// into the test's machine root.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nt/file.h>

namespace captest {

using Bytes = std::vector<uint8_t>;

inline void Add16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Add32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Records in order; the index offsets count from file offset 12.
inline Bytes Image(const std::vector<std::pair<uint32_t, Bytes>>& records) {
  Bytes out = {'m', 'd', 'g', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Add32(out, uint32_t(records.size()));
  uint32_t at = 4 + 12 * uint32_t(records.size());
  for (auto& [type, body] : records) {
    Add32(out, at);
    Add32(out, uint32_t(body.size()));
    Add32(out, type);
    at += uint32_t(body.size());
  }
  for (auto& r : records) out.insert(out.end(), r.second.begin(), r.second.end());
  return out;
}

// A table record: D sizes, mapper kind, entries (each a list of 16-bit
// fields), then cells appended by the caller at the offsets given.
inline Bytes Table(const std::vector<uint32_t>& sizes, uint32_t kind,
                   const std::vector<std::vector<int16_t>>& entries) {
  Bytes b;
  Add32(b, uint32_t(sizes.size()));
  for (uint32_t s : sizes) Add32(b, s);
  Add32(b, kind);
  Add32(b, uint32_t(entries.size()));
  for (auto& e : entries)
    for (int16_t f : e) Add16(b, uint16_t(f));
  return b;
}

inline void WriteFile(const char* path, const Bytes& bytes) {
  HFILE f = _lcreat(path, 0);
  if (f == HFILE_ERROR) return;
  if (!bytes.empty()) _lwrite(f, reinterpret_cast<const char*>(bytes.data()), UINT(bytes.size()));
  _lclose(f);
}

}  // namespace captest
