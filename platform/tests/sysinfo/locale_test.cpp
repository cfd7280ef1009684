/*
 * Checks the locale calls against a default US English machine, against explicit locale
 * identifiers, and after the Country and LangID settings change the machine's own locale. Info
 * fetches one value as text and the tables compare it with the expected string. The last tests
 * call the API directly for sizes, error codes and the narrow form.
 */
#include <gtest/gtest.h>

#include <string>

#include <nt/kernel.h>
#include <plat/root.h>

namespace {

// Returns <error> for a failed call, so that a table row fails with a readable value. It also
// checks that the returned length counts the terminator.
std::u16string Info(LCID lcid, LCTYPE type) {
  WCHAR buf[64];
  int n = GetLocaleInfoW(lcid, type, buf, 64);
  if (n <= 0) return u"<error>";
  EXPECT_EQ(size_t(n), std::u16string(buf).size() + 1);
  return buf;
}

struct Row {
  LCID lcid;
  LCTYPE type;
  const char16_t* expected;
};

TEST(Locale, DefaultMachineIsUsEnglish) {
  const Row rows[] = {
      {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {LOCALE_USER_DEFAULT, LOCALE_IMEASURE, u"1"},
      {LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {LOCALE_SYSTEM_DEFAULT, LOCALE_SLANGUAGE, u"English (United States)"},
      {LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, u"English"},
      {LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, u"ENU"},
      {LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, u"0409"},
      {LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCODEPAGE, u"437"},
      {LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, u"."},
      {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, u"1"},
      {LOCALE_NEUTRAL, LOCALE_ICOUNTRY, u"1"},
      {0x0409, LOCALE_IMEASURE, u"1"},
      {0x0407, LOCALE_ICOUNTRY, u"49"},
      {0x0407, LOCALE_IMEASURE, u"0"},
      {0x0407, LOCALE_SDECIMAL, u","},
      {0x0407, LOCALE_SNATIVELANGNAME, u"Deutsch"},
      {0x0809, LOCALE_ICOUNTRY, u"44"},
      {0x040C, LOCALE_STHOUSAND, u"\u00A0"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Info(r.lcid, r.type), r.expected) << std::hex << r.lcid << " " << r.type;
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
}

TEST(Locale, ConfiguredCountryAnswersForTheMachinesLocaleByAnyName) {
  plat::machine::Set("Country", "49");
  // Two symbolic names and the concrete identifier 0x0409 must agree: the setting belongs to the
  // machine's locale, however the caller names it. The measure changes with the country, from 1 to
  // 0, but the default country stays 1.
  for (LCID lcid : {LCID(LOCALE_USER_DEFAULT), LCID(LOCALE_SYSTEM_DEFAULT), GetUserDefaultLCID()}) {
    EXPECT_EQ(Info(lcid, LOCALE_ICOUNTRY), u"49");
    EXPECT_EQ(Info(lcid, LOCALE_IMEASURE), u"0");
    EXPECT_EQ(Info(lcid, LOCALE_IDEFAULTCOUNTRY), u"1");
  }
}

TEST(Locale, ConfiguredLanguage) {
  plat::machine::Set("LangID", "0x0407");
  EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0407u);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"49");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE), u"German (Germany)");
  // An explicit identifier other than the machine's keeps its own data.
  EXPECT_EQ(Info(0x0409, LOCALE_ICOUNTRY), u"1");
}

TEST(Locale, SizesAndErrors) {
  // English (United States) has 23 characters, and the size asked for includes the terminator.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, nullptr, 0), 24);
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, small, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A failed call leaves the buffer as it was.
  EXPECT_EQ(small[0], u'x');
  // Two units are an exact fit: the digit 1 and the terminator.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, small, 2), 2);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, small, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY, small, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A null buffer is accepted only with size 0, as a question for the length; with size 4 it is an
  // error.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, small, -1), 0);
}

TEST(Locale, NarrowForm) {
  char buf[32];
  EXPECT_EQ(GetLocaleInfoA(0x040C, LOCALE_SNATIVELANGNAME, buf, sizeof buf), 9);
  // The literal is split after \xE7 because the following a is a hex digit and would be read as
  // part of the escape. The 8 characters and the terminator make the 9 above.
  EXPECT_STREQ(buf, "Fran\xE7" "ais");
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 2);
}

}  // namespace
