// Which language the setup runs in: the roles of the list's entries on
// this system and what the launcher offers.
#pragma once

#include <cstdint>
#include <vector>

#include "language_list.h"

namespace langsetup {

// The Chinese-language environment found on the machine.
enum Environment : int {
  kNoEnvironment = 0,
  kSimplifiedChinese = 1,
  kTraditionalChinese = 2,
  kJapaneseCodePage = 3,
};

// Entry indices, -1 when absent; a later entry replaces an earlier one.
struct LanguageRoles {
  int system = -1, english = -1, chinesePrc = -1, chineseTaiwan = -1, korean = -1, japanese = -1;
};
LanguageRoles Classify(const std::vector<LanguageEntry>& entries, uint16_t systemLanguage);

struct LanguageChoice {
  bool showDialog = false;
  int chosen = -1;          // the entry chosen without a dialog (-1: none)
  std::vector<int> lines;   // the dialog's lines, English first and selected
};
// Without an English entry nothing is chosen.
LanguageChoice Decide(const std::vector<LanguageEntry>& entries, const LanguageRoles& roles, int environment);

}  // namespace langsetup
