// The resource container of a module: a checked view over its bytes. Every
// offset and length is checked when the view opens, so lookups never read
// outside the container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat::resource {

// A type or name asked for: a numeric id, or a name (ASCII case ignored).
struct Key {
  bool numeric;
  uint16_t id;
  std::u16string_view name;
};

struct Entry {
  const uint8_t* data;
  uint32_t size;
  uint16_t language;
};

class Container {
 public:
  // False (and an empty container) when the bytes are not a sound container.
  bool Open(const uint8_t* bytes, size_t size);
  uint32_t count() const { return count_; }
  Entry At(uint32_t index) const;
  // The index of the entry of that type, name and language; for language
  // 0 (neutral) the neutral entry, else the first of any language. -1 when
  // there is none.
  int64_t Find(const Key& type, const Key& name, uint16_t language, bool exact) const;

 private:
  bool KeyMatches(uint32_t stored, const Key& key) const;

  const uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint32_t count_ = 0;
};

inline constexpr char kMagic[8] = {'B', 'R', 'V', 'R', 'E', 'S', '0', '1'};
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kEntrySize = 20;
inline constexpr uint32_t kNamedKey = 0x80000000u;
// Entry indexes travel in the low 16 bits of a resource handle.
inline constexpr uint32_t kMaxEntries = 0xFFFE;

}  // namespace plat::resource
