// Reading the resource container (little-endian throughout; see
// tools/rescomp/README.md).
#include "resource_container.h"

#include <cstring>

namespace plat::resource {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before the shift, so a top byte of 0x80 or more does not shift into the
// sign bit of an int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c; }

}  // namespace

bool Container::Open(const uint8_t* bytes, size_t size) {
  // The view is emptied first and filled in only after the last check, so a failed Open leaves a
  // count of zero and Find has nothing to walk.
  base_ = nullptr;
  size_ = count_ = 0;
  if (!bytes || size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
  uint32_t total = U32(bytes + 8);
  uint32_t count = U32(bytes + 12);
  if (total < kHeaderSize || total > size || count > kMaxEntries) return false;
  // The sum is done in 64 bits so that it cannot wrap. Three entries need 16 + 3 * 20 = 76 bytes.
  if (uint64_t(kHeaderSize) + uint64_t(count) * kEntrySize > total) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + kHeaderSize + i * kEntrySize;
    for (uint32_t key : {U32(e), U32(e + 4)}) {
      if (key & kNamedKey) {
        uint64_t at = key & ~kNamedKey;
        // The two length bytes are proved to be inside before U16 reads them, and then the
        // characters they announce.
        if (at + 2 > total || at + 2 + uint64_t(U16(bytes + at)) * 2 > total) return false;
      } else if (key > 0xFFFF) {
        return false;
      }
    }
    if (uint64_t(U32(e + 12)) + U32(e + 16) > total) return false;
  }
  base_ = bytes;
  size_ = total;
  count_ = count;
  return true;
}

// The index is not checked here; callers must keep it below count().
Entry Container::At(uint32_t index) const {
  const uint8_t* e = base_ + kHeaderSize + index * kEntrySize;
  return Entry{base_ + U32(e + 12), U32(e + 16), U16(e + 8)};
}

bool Container::KeyMatches(uint32_t stored, const Key& key) const {
  // A stored name has its top bit set, so it cannot equal a 16-bit id.
  if (key.numeric) return stored == key.id;
  if (!(stored & kNamedKey)) return false;
  const uint8_t* p = base_ + (stored & ~kNamedKey);
  uint16_t length = U16(p);
  if (length != key.name.size()) return false;
  for (uint16_t i = 0; i < length; ++i)
    if (Upper(char16_t(U16(p + 2 + 2 * i))) != Upper(key.name[i])) return false;
  return true;
}

int64_t Container::Find(const Key& type, const Key& name, uint16_t language, bool exact) const {
  int64_t any = -1;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* e = base_ + kHeaderSize + i * kEntrySize;
    if (!KeyMatches(U32(e), type) || !KeyMatches(U32(e + 4), name)) continue;
    if (U16(e + 8) == language) return i;
    // The search goes on after a match in another language, because the wanted language may come
    // later.
    if (any < 0) any = i;
  }
  return exact ? -1 : any;
}

}  // namespace plat::resource
