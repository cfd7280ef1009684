// INI files that live in the registry. The IniFileMapping key of the machine
// names, per file name of the Windows directory, where its sections go: a
// default value "USR:path" puts them under HKEY_CURRENT_USER\path (so each
// user has their own), "SYS:path" under HKEY_LOCAL_MACHINE\path. Each section
// is a subkey, each key a REG_SZ value of the same name, byte for byte (the
// empty key is the subkey's default value).
#include <nt/registry.h>
#include <plat/text.h>

#include "../registry/registry_internal.h"
#include "ini_store.h"

namespace plat::ini::mapped {
namespace {

constexpr std::u16string_view kMappingKey = u"SOFTWARE\\Windows NT\\CurrentVersion\\IniFileMapping\\";

// The text of a string value, up to its terminator.
bool Text(const reg::Value& v, std::u16string* out) {
  // A REG_EXPAND_SZ is handed out as stored, with its variables unexpanded.
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return false;
  std::u16string s(v.data.size() / 2, u'\0');
  // The low byte comes first: 41 00 is 'A'. An odd last byte was already left out by the halving
  // above, so 2 * i + 1 stays in range.
  for (size_t i = 0; i < s.size(); ++i) s[i] = char16_t(v.data[2 * i] | v.data[2 * i + 1] << 8);
  size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  *out = std::move(s);
  return true;
}

std::vector<uint8_t> Bytes(std::u16string_view s) {
  std::vector<uint8_t> b;
  b.reserve((s.size() + 1) * 2);
  for (char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  // The terminator is part of the data: "ab" is stored as 61 00 62 00 00 00. SetValue and
  // ReplaceSection compare these bytes whole.
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Applied when values are read; writing stores the blanks as given.
std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return std::u16string(s);
}

// A section name must be one registry key name.
bool ValidSection(std::u16string_view section) {
  // A backslash would make SectionKey point at a deeper key. For a name refused here, reads find
  // an empty section, deletes succeed with nothing done, and writes return ERROR_INVALID_NAME.
  return !section.empty() && section.size() <= REG_MAX_KEY_NAME && section.find(u'\\') == std::u16string_view::npos;
}

std::u16string SectionKey(const Place& p, std::u16string_view section) {
  return p.key + u"\\" + std::u16string(section);
}

// The section's values; missing and unnamed sections read as empty.
DWORD ReadSection(const Place& p, std::u16string_view section, std::vector<reg::Value>* values) {
  values->clear();
  if (!ValidSection(section)) return ERROR_SUCCESS;
  reg::Snapshot s;
  LONG e = reg::ReadKey(p.root, SectionKey(p, section), &s);
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (e) return DWORD(e);
  *values = std::move(s.values);
  return ERROR_SUCCESS;
}

}  // namespace

// False means the file is not mapped, and a failed registry read gives the same answer. Use the
// outputs only on true: for "USR:\" *root is set before the empty path is refused.
bool Find(std::u16string_view fileName, HKEY* root, std::u16string* key) {
  reg::Snapshot s;
  if (reg::ReadKey(HKEY_LOCAL_MACHINE, std::u16string(kMappingKey) + std::u16string(fileName), &s)) return false;
  for (auto& v : s.values) {
    std::u16string text;
    // Only the key's default value, the one without a name, says where the file goes.
    if (!v.name.empty() || !Text(v, &text)) continue;
    std::u16string_view t = text;
    if (t.size() <= 4) return false;
    if (EqualNoCase(t.substr(0, 4), u"USR:"))
      *root = HKEY_CURRENT_USER;
    else if (EqualNoCase(t.substr(0, 4), u"SYS:"))
      *root = HKEY_LOCAL_MACHINE;
    else
      return false;
    // SectionKey adds its own separator, so "USR:\Software\App\" must become "Software\App".
    t.remove_prefix(4);
    while (!t.empty() && t.front() == u'\\') t.remove_prefix(1);
    while (!t.empty() && t.back() == u'\\') t.remove_suffix(1);
    if (t.empty()) return false;
    *key = std::u16string(t);
    return true;
  }
  return false;
}

// A missing key is no error: the result is ERROR_SUCCESS with *found false and *value untouched. A
// value of that name that is not a string counts as missing.
DWORD GetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string* value,
               bool* found) {
  *found = false;
  std::vector<reg::Value> values;
  DWORD e = ReadSection(p, section, &values);
  if (e) return e;
  for (auto& v : values) {
    std::u16string text;
    if (EqualNoCase(v.name, key) && Text(v, &text)) {
      *value = Trim(text);
      *found = true;
      break;
    }
  }
  return ERROR_SUCCESS;
}

DWORD GetSections(const Place& p, std::vector<std::u16string>* names) {
  reg::Snapshot s;
  LONG e = reg::ReadKey(p.root, p.key, &s);
  names->clear();
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (e) return DWORD(e);
  *names = std::move(s.subkeys);
  return ERROR_SUCCESS;
}

// Leaves out the empty key but lists values of any type, whereas GetEntries keeps the empty key
// and skips what is not a string. On an error the list comes back empty.
DWORD GetKeys(const Place& p, std::u16string_view section, std::vector<std::u16string>* names) {
  std::vector<reg::Value> values;
  DWORD e = ReadSection(p, section, &values);
  names->clear();
  for (auto& v : values)
    if (!v.name.empty()) names->push_back(v.name);
  return e;
}

DWORD GetEntries(const Place& p, std::u16string_view section, std::vector<Entry>* entries) {
  std::vector<reg::Value> values;
  DWORD e = ReadSection(p, section, &values);
  entries->clear();
  for (auto& v : values) {
    std::u16string text;
    if (Text(v, &text)) entries->push_back({v.name, Trim(text)});
  }
  return e;
}

DWORD SetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  if (!ValidSection(section) || key.size() > REG_MAX_VALUE_NAME) return ERROR_INVALID_NAME;
  return DWORD(reg::EditKey(p.root, SectionKey(p, section), true, [&](std::vector<reg::Value>& values) {
    std::vector<uint8_t> data = Bytes(value);
    for (auto& v : values)
      if (EqualNoCase(v.name, key)) {
        // The callback answers whether it changed the values. The same text stored as
        // REG_EXPAND_SZ or without its terminator still counts as a change.
        if (v.type == REG_SZ && v.data == data) return false;
        v.type = REG_SZ;
        v.data = std::move(data);
        return true;
      }
    // data is still whole here, because the branch that moves from it returns.
    values.push_back({std::u16string(key), REG_SZ, std::move(data)});
    return true;
  }));
}

DWORD DeleteKey(const Place& p, std::u16string_view section, std::u16string_view key) {
  if (!ValidSection(section)) return ERROR_SUCCESS;
  LONG e = reg::EditKey(p.root, SectionKey(p, section), false, [&](std::vector<reg::Value>& values) {
    size_t n = values.size();
    std::erase_if(values, [&](const reg::Value& v) { return EqualNoCase(v.name, key); });
    return values.size() != n;
  });
  // A section that does not exist holds no such key, so the deletion has nothing left to do.
  return e == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_SUCCESS) : DWORD(e);
}

DWORD DeleteSection(const Place& p, std::u16string_view section) {
  if (!ValidSection(section)) return ERROR_SUCCESS;
  return DWORD(reg::DeleteTree(p.root, SectionKey(p, section)));
}

DWORD ReplaceSection(const Place& p, std::u16string_view section, const std::vector<Entry>& entries) {
  if (!ValidSection(section)) return ERROR_INVALID_NAME;
  // All names are checked before the edit begins, so one that is too long leaves the section as it
  // was.
  for (auto& en : entries)
    if (en.key.size() > REG_MAX_VALUE_NAME) return ERROR_INVALID_NAME;
  return DWORD(reg::EditKey(p.root, SectionKey(p, section), true, [&](std::vector<reg::Value>& values) {
    std::vector<reg::Value> next;
    for (auto& en : entries) {
      bool dup = false;
      // Value names are unique here regardless of case, and the first entry wins, as in a
      // document's Find: "A=1" then "a=2" stores only A with 1.
      for (auto& v : next) dup |= EqualNoCase(v.name, en.key);
      if (!dup) next.push_back({en.key, REG_SZ, Bytes(en.value)});
    }
    // Order and spelling count: the same entries in another order, or "A" for "a", are written
    // anew. Unequal sizes skip the loop, which keeps values[i] in range.
    bool same = next.size() == values.size();
    for (size_t i = 0; same && i < next.size(); ++i)
      same = next[i].name == values[i].name && next[i].type == values[i].type && next[i].data == values[i].data;
    if (same) return false;
    values = std::move(next);
    return true;
  }));
}

}  // namespace plat::ini::mapped
