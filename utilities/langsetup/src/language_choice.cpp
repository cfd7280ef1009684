/*
 * Turns the language list and the system's language into a choice. Classify first finds which
 * entries play a role, and Decide then works only with those indices, the entries and the
 * environment code. English is the base: without it nothing is chosen, and it stays chosen unless
 * the system's own language is another available entry. A dialog is asked for only when a second
 * line joins English.
 */
#include "language_choice.h"

namespace langsetup {

namespace {
constexpr uint16_t kEnglish = 0x09, kKorean = 0x12, kJapanese = 0x11;
constexpr uint16_t kChinesePrc = 0x804, kChineseTaiwan = 0x404;
constexpr uint16_t kPrimaryMask = 0x3FF;
}  // namespace

LanguageRoles Classify(const std::vector<LanguageEntry>& entries, uint16_t systemLanguage) {
  LanguageRoles r;
  // The low ten bits are the primary language: 0x407 gives 0x07, which matches a German entry
  // listed as 7.
  const uint16_t primary = systemLanguage & kPrimaryMask;
  for (int i = 0; i < int(entries.size()); ++i) {
    const uint16_t id = entries[size_t(i)].languageId;
    if (id < 256) {
      if (id == primary) r.system = i;
      if (id == kEnglish) r.english = i;
      if (id == kKorean) r.korean = i;
      if (id == kJapanese) r.japanese = i;
    } else {
      if (id == systemLanguage) r.system = i;
      if (id == kChinesePrc) r.chinesePrc = i;
      if (id == kChineseTaiwan) r.chineseTaiwan = i;
    }
  }
  return r;
}

LanguageChoice Decide(const std::vector<LanguageEntry>& entries, const LanguageRoles& roles, int environment) {
  LanguageChoice c;
  if (roles.english < 0) return c;
  c.lines.push_back(roles.english);
  c.chosen = roles.english;
  if (roles.system < 0) return c;
  const LanguageEntry& system = entries[size_t(roles.system)];
  if (roles.system != roles.english && system.available) {
    c.chosen = roles.system;
    return c;
  }
  if (!system.available) {
    for (int i = 0; i < int(entries.size()); ++i)
      if (i != roles.english && entries[size_t(i)].available && entries[size_t(i)].group == system.group)
        c.lines.push_back(i);
  } else {
    // Reached only when the system's entry is the English one and available, so the environment is
    // the sole hint of another language.
    const int offered = environment == kSimplifiedChinese    ? roles.chinesePrc
                        : environment == kTraditionalChinese ? roles.chineseTaiwan
                        : environment == kJapaneseCodePage   ? roles.japanese
                                                             : -1;
    if (offered >= 0) c.lines.push_back(offered);
  }
  c.showDialog = c.lines.size() >= 2;
  return c;
}

}  // namespace langsetup
