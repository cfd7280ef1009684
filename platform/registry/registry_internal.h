// Whole-key registry operations for the platform's own use (the profile
// layer's IniFileMapping). Each runs under one hive lock, so a reader sees a
// key's values and subkeys as one state and an edit lands at once. Access is
// checked as for the API calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nt/base.h>

#include "hive.h"

namespace plat::reg {

struct Snapshot {
  std::vector<Value> values;
  std::vector<std::u16string> subkeys;
};

// The key root\path (needs KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS).
LONG ReadKey(HKEY root, std::u16string_view path, Snapshot* out);

// Edits the values of root\path (needs KEY_SET_VALUE); fn returns whether it
// changed them. With `create` a missing key (and its path) is created, but
// only when fn changes something; without it a missing key is
// ERROR_FILE_NOT_FOUND.
LONG EditKey(HKEY root, std::u16string_view path, bool create, const std::function<bool(std::vector<Value>&)>& fn);

// Deletes root\path with everything below it (needs DELETE on each key);
// a missing key is success.
LONG DeleteTree(HKEY root, std::u16string_view path);

}  // namespace plat::reg
