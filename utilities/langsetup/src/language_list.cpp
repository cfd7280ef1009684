/*
 * Reads the language list from a profile file into fixed-size entries. ReadLanguageList takes the
 * count, fetches that many numbered lines and hands them to ParseLanguageEntry, which splits,
 * checks and converts the fields. One refused line makes the whole list unusable, and the caller's
 * vector is then left empty.
 */
#include "language_list.h"

#include <cstdlib>
#include <cstring>

#include <nt/profile.h>
#include <nt/strings.h>

namespace langsetup {

namespace {

constexpr char kSection[] = "languages";
constexpr size_t kLineChars = 79;
constexpr int kFields = 7;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool PlainFolderName(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// strtol needs a terminated string, which a view into the line is not, hence the copy. Text that
// is no number gives 0.
long Number(std::string_view field, int base) {
  std::string text(field);
  return std::strtol(text.c_str(), nullptr, base);
}

}  // namespace

bool ParseLanguageEntry(std::string_view line, LanguageEntry* entry) {
  line = Trim(line);
  // The code may end at a blank or a comma, so "EN 9, English" and "CHS,804,Chinese" both split
  // after the code. Later fields split at commas only, which lets a name contain blanks.
  const size_t cut = line.find_first_of(" ,");
  if (cut == std::string_view::npos) return false;
  std::vector<std::string_view> fields{line.substr(0, cut)};
  std::string_view rest = line.substr(cut + 1);
  for (;;) {
    const size_t comma = rest.find(',');
    fields.push_back(Trim(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (fields.size() < kFields || !PlainFolderName(fields[0])) return false;

  LanguageEntry e{};
  // Longer codes are cut to 13 characters; the zeroed entry supplies the terminator.
  const std::string_view code = fields[0].substr(0, sizeof e.code - 1);
  for (size_t i = 0; i < code.size(); ++i)
    e.code[i] = (code[i] >= 'a' && code[i] <= 'z') ? char(code[i] - 'a' + 'A') : code[i];
  e.languageId = uint16_t(std::strtoul(std::string(fields[1]).c_str(), nullptr, 16));
  const std::string_view name = fields[2];
  if (!name.empty()) {
    WCHAR wide[kLineChars + 1] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide, int(kLineChars));
    // With an explicit length the conversion adds no terminator, so the 40th character is left at
    // zero.
    const int kept = n < 0 ? 0 : n > 39 ? 39 : n;
    std::memcpy(e.displayName, wide, size_t(kept) * sizeof(char16_t));
  }
  e.group = int32_t(Number(fields[3], 10));
  e.reserved1 = int32_t(Number(fields[4], 10));
  e.reserved2 = int32_t(Number(fields[5], 10));
  e.available = int32_t(Number(fields[6], 10));
  *entry = e;
  return true;
}

bool ReadLanguageList(const std::string& listFile, std::vector<LanguageEntry>* entries) {
  entries->clear();
  const int count = int(GetPrivateProfileIntA(kSection, "number", 0, listFile.c_str()));
  if (count <= 0) return false;
  std::vector<LanguageEntry> list;
  try {
    list.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // A missing key yields an empty line, which the parser refuses, so a gap in the numbering
    // fails the list.
    char line[kLineChars + 1] = {};
    GetPrivateProfileStringA(kSection, std::to_string(i).c_str(), "", line, sizeof line, listFile.c_str());
    if (!ParseLanguageEntry(line, &list[size_t(i)])) return false;
  }
  *entries = std::move(list);
  return true;
}

std::string ListFileOf(const std::string& launcherDirectory) { return launcherDirectory + "\\langlist.INI"; }

}  // namespace langsetup
