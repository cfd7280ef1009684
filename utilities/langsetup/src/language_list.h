// The launcher's language list, langlist.INI beside it: section
// "languages", "number" entries under the keys "0", "1"...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace langsetup {

// One language of the list, 112 bytes, as the launcher keeps them in one array.
struct LanguageEntry {
  char code[14];              // upper case, at most 13 characters: the folder of its setup
  uint16_t languageId;        // a LANGID, or a primary language id alone (below 256)
  char16_t displayName[40];   // from the machine's ANSI code page, at most 39 characters
  int32_t group;              // languages a user of one would also read
  int32_t reserved1;          // read, not used
  int32_t reserved2;
  int32_t available;          // nonzero when its setup is on the medium
};
static_assert(sizeof(LanguageEntry) == 112);

// An entry line: the code, a blank or comma, then six fields separated by
// commas (language id in hexadecimal, display name, group, two integers,
// availability), blanks around a field ignored. False for fewer fields, an
// empty code, or a code that is not a plain folder name (letters, digits,
// '-' and '_'), which would otherwise steer the started path.
bool ParseLanguageEntry(std::string_view line, LanguageEntry* entry);

// Reads the list from the narrow path; false when it is unusable (no file,
// a count of 0 or less, a malformed entry).
bool ReadLanguageList(const std::string& listFile, std::vector<LanguageEntry>* entries);

// Where the launcher finds its list.
std::string ListFileOf(const std::string& launcherDirectory);

}  // namespace langsetup
