// Writing the resource container (little-endian throughout).
#include <algorithm>
#include <tuple>

#include "rescomp.h"

namespace rescomp {
namespace {

// Serialises resources into one buffer laid out as a 16-byte header, a table of 20-byte entries,
// the names, and then the data blocks on 8-byte boundaries. Write sorts and checks the resources,
// reserves the header and table, lets StoreKey append names while it fills the keys, and then
// appends the data and fills in offsets and sizes. Offsets count from the start of the container.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kEntrySize = 20;
constexpr uint32_t kNamedKey = 0x80000000u;
constexpr size_t kMaxEntries = 0xFFFE;
constexpr size_t kDataAlign = 8;

void Put16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

void Pad(std::vector<uint8_t>* out) {
  while (out->size() % kDataAlign) out->push_back(0);
}

// Numeric ids before names; ids by value, names by code units.
auto Order(const Key& k) { return std::make_tuple(!k.numeric, k.id, k.name); }

// Compares id and name whichever is in use, so the unused one must keep its default for equal keys
// to match.
bool SameKey(const Key& a, const Key& b) { return Order(a) == Order(b); }

// The stored key: the id, or the offset of the name in the string pool.
uint32_t StoreKey(const Key& k, std::vector<uint8_t>* out) {
  if (k.numeric) return k.id;
  // With two resources the table ends at 16 + 2 * 20 = 56, so a first name "AB" is stored as
  // 0x80000038. The top bit marks it, since ids stay below 65536.
  uint32_t at = uint32_t(out->size());
  out->resize(out->size() + 2 + 2 * k.name.size());
  Put16(out, at, uint16_t(k.name.size()));
  for (size_t i = 0; i < k.name.size(); ++i) Put16(out, at + 2 + 2 * i, k.name[i]);
  return kNamedKey | at;
}

}  // namespace

bool Write(std::vector<Resource> resources, std::vector<uint8_t>* out, std::string* error) {
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return std::make_tuple(Order(a.type), Order(a.name)) < std::make_tuple(Order(b.type), Order(b.name));
  });
  // Sorting has put equal keys side by side, so comparing neighbours finds any duplicate.
  for (size_t i = 1; i < resources.size(); ++i) {
    if (SameKey(resources[i - 1].type, resources[i].type) && SameKey(resources[i - 1].name, resources[i].name)) {
      *error = "two resources of the same type and name";
      return false;
    }
  }
  if (resources.size() > kMaxEntries) {
    *error = "too many resources";
    return false;
  }
  const uint32_t count = uint32_t(resources.size());
  out->assign(kHeaderSize + size_t(count) * kEntrySize, 0);
  const char magic[8] = {'B', 'R', 'V', 'R', 'E', 'S', '0', '1'};
  std::copy(magic, magic + 8, out->begin());
  Put32(out, 12, count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = kHeaderSize + size_t(i) * kEntrySize;
    // StoreKey may reallocate the buffer before Put32 writes, which is harmless because Put32 gets
    // the vector and an index.
    Put32(out, e, StoreKey(resources[i].type, out));
    Put32(out, e + 4, StoreKey(resources[i].name, out));
    // Language (neutral) and flags stay 0.
  }
  for (uint32_t i = 0; i < count; ++i) {
    Pad(out);
    size_t e = kHeaderSize + size_t(i) * kEntrySize;
    const std::vector<uint8_t>& data = resources[i].data;
    // The limit is a multiple of 8, so the closing padding cannot push the size past 32 bits.
    if (out->size() + data.size() > 0xFFFFFFF0u) {
      *error = "resources too large";
      return false;
    }
    Put32(out, e + 12, uint32_t(out->size()));
    Put32(out, e + 16, uint32_t(data.size()));
    out->insert(out->end(), data.begin(), data.end());
  }
  Pad(out);
  Put32(out, 8, uint32_t(out->size()));
  return true;
}

}  // namespace rescomp
