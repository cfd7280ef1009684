// A hive: one tree of keys kept in one file of the root's registry folder.
//
// A process works on a parsed copy, which it re-reads when another process
// has replaced the file. Every call runs under the hive's lock (shared for
// reads, exclusive for writes), and a write replaces the file whole
// (temporary file, then rename), so readers never see half a change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nt/base.h>

#include "security_model.h"

namespace plat::reg {

struct Value {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  uint64_t id = 0;
  std::u16string name;
  Key* parent = nullptr;
  std::vector<std::unique_ptr<Key>> children;  // in case-insensitive name order
  sec::Security security;
  std::vector<Value> values;  // in creation order

  Key* Child(std::u16string_view name) const;
  const Value* FindValue(std::u16string_view name) const;
  Value* FindValue(std::u16string_view name);
};

inline constexpr uint64_t kRootId = 1;

struct Hive {
  uint64_t generation = 0;  // bumped by every write of the file
  uint64_t nextId = kRootId + 1;
  std::unique_ptr<Key> root;
  std::unordered_map<uint64_t, Key*> byId;
  FILETIME lastWrite{};

  // Null for a key that no longer exists.
  Key* Find(uint64_t id) const;
  Key* AddChild(Key* parent, std::u16string name, sec::Security security);
  // Removes a key that has no subkeys.
  void Remove(Key* key);
};

// The file form (all numbers little-endian, names UTF-16LE):
//   "BRVHIVE1", u64 generation, u64 next key id, u32 key count, then the keys
//   parents first (the root first): u32 parent index (0xFFFFFFFF for the
//   root), u64 id, u32 name length + name, owner identifier, u8 flags (1: has
//   an access list), u32 entry count + entries (u32 rights, identifier),
//   u32 value count + values (u32 name length + name, u32 type, u32 size +
//   data). Identifiers are in their binary form (8 + 4n bytes).
std::vector<uint8_t> Serialize(const Hive& hive);
// False for anything malformed (the hive is then left unusable).
bool Parse(const uint8_t* data, size_t size, Hive* hive);

// Which hive file: the machine's, the classes', or a user's.
struct HiveName {
  std::string stem;     // path under the registry folder, without ".hive"
  std::u16string user;  // the user of a user hive, empty for the machine's
};
HiveName MachineHive();
HiveName ClassesHive();
HiveName UserHive(std::u16string_view user);
// Users that have a hive file.
std::vector<std::u16string> UserHives();
bool HiveExists(const HiveName& name);

// Runs fn on the hive under its lock. A write is saved when fn returns
// ERROR_SUCCESS and sets changed; fn must change nothing when it fails.
// ERROR_REGISTRY_CORRUPT for a damaged file (which is left as it is),
// ERROR_REGISTRY_IO_FAILED when the file cannot be read or written.
LONG ReadHive(const HiveName& name, const std::function<LONG(const Hive&)>& fn);
LONG WriteHive(const HiveName& name, const std::function<LONG(Hive&, bool& changed)>& fn);

}  // namespace plat::reg
