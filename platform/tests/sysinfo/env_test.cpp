/*
 * Checks the environment calls in wide and narrow form: setting, reading, removing and expanding
 * variables. Values set through the API are also read with getenv, because the host's environment
 * has to follow. Get is the reading helper, while the size tests call the API directly to see its
 * return values. The tests change the environment of the whole process, so they use names of their
 * own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nt/kernel.h>

namespace {

// Turns a missing variable into the text <missing>, so that a test can tell it from one with an
// empty value. Values must be shorter than 256 units.
std::u16string Get(const char16_t* name) {
  WCHAR buf[256];
  DWORD n = GetEnvironmentVariableW(name, buf, 256);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return u"<missing>";
  EXPECT_LT(n, 256u);
  return std::u16string(buf, n);
}

TEST(Environment, SetGetCaseInsensitivelyAndRemove) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"BrvSample", u"one \u00E9"));
  EXPECT_EQ(Get(u"BRVSAMPLE"), u"one \u00E9");
  EXPECT_STREQ(std::getenv("BrvSample"), "one \xC3\xA9");  // children inherit the host entry
  ASSERT_TRUE(SetEnvironmentVariableW(u"brvsample", u"two"));
  EXPECT_EQ(Get(u"BrvSample"), u"two");
  EXPECT_STREQ(std::getenv("BrvSample"), "two");  // the existing entry's case is kept
  // The host's getenv tells case apart, so this shows that the second set reused the entry instead
  // of adding another.
  EXPECT_EQ(std::getenv("brvsample"), nullptr);
  ASSERT_TRUE(SetEnvironmentVariableW(u"BRVSAMPLE", nullptr));
  EXPECT_EQ(Get(u"BrvSample"), u"<missing>");
  EXPECT_TRUE(SetEnvironmentVariableW(u"BrvNeverSet", nullptr));
}

TEST(Environment, BufferRules) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"BrvLen", u"abcd"));
  WCHAR buf[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  // A buffer too small gets the needed size with the terminator, 4 + 1 = 5, and stays untouched; a
  // successful call returns 4, without the terminator.
  EXPECT_EQ(GetEnvironmentVariableW(u"BrvLen", buf, 4), 5u);
  EXPECT_EQ(buf[0], u'x');
  EXPECT_EQ(GetEnvironmentVariableW(u"BrvLen", nullptr, 0), 5u);
  EXPECT_EQ(GetEnvironmentVariableW(u"BrvLen", buf, 5), 4u);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(GetEnvironmentVariableW(nullptr, buf, 8), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));

  char narrow[8];
  EXPECT_EQ(GetEnvironmentVariableA("brvlen", narrow, sizeof narrow), 4u);
  EXPECT_STREQ(narrow, "abcd");
  ASSERT_TRUE(SetEnvironmentVariableA("BrvNarrow", "caf\xE9"));
  EXPECT_EQ(Get(u"BrvNarrow"), u"caf\u00E9");
}

TEST(Environment, RefusesBadNames) {
  EXPECT_FALSE(SetEnvironmentVariableW(nullptr, u"x"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));
  // The equals sign separates name from value in an environment entry, so a name cannot contain
  // one.
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_FALSE(SetEnvironmentVariableA(nullptr, nullptr));
}

TEST(Environment, WindowsFoldersAreAlwaysThere) {
  EXPECT_EQ(Get(u"SystemRoot"), u"C:\\WINNT");
  EXPECT_EQ(Get(u"WINDIR"), u"C:\\WINNT");
}

// A name between percent signs is replaced with case ignored; an unset name, a lone percent sign
// or an empty pair stays as written. In %BrvUnset%%BrvX% the unset part is kept with both its
// signs, and the scan goes on to turn %BrvX% into 1.
TEST(Environment, Expansion) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"BrvX", u"1"));
  struct Row {
    const char16_t* source;
    const char16_t* expected;
  } rows[] = {
      {u"%SystemRoot%\\system32", u"C:\\WINNT\\system32"},
      {u"%windir%\\PRNSHARE.INI", u"C:\\WINNT\\PRNSHARE.INI"},
      {u"a%brvx%b%BRVX%", u"a1b1"},
      {u"%BrvUnset%x", u"%BrvUnset%x"},
      {u"%BrvUnset%%BrvX%", u"%BrvUnset%1"},
      {u"100%", u"100%"},
      {u"%%", u"%%"},
      {u"%BrvX", u"%BrvX"},
      {u"", u""},
  };
  for (const auto& r : rows) {
    WCHAR buf[64];
    std::u16string expected = r.expected;
    EXPECT_EQ(ExpandEnvironmentStringsW(r.source, buf, 64), expected.size() + 1);
    EXPECT_EQ(std::u16string(buf), expected);
  }
}

TEST(Expansion, SizesAndNarrowForm) {
  WCHAR small[4] = {u'x', 0, 0, 0};
  // C:\WINNT has 8 characters, so 9 with the terminator. Unlike GetEnvironmentVariable, expansion
  // counts the terminator on success too.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", small, 4), 9u);
  EXPECT_EQ(small[0], u'x');
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", nullptr, 0), 9u);
  EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, small, 4), 0u);
  char narrow[32];
  EXPECT_EQ(ExpandEnvironmentStringsA("%SYSTEMROOT%\\x", narrow, sizeof narrow), 11u);
  EXPECT_STREQ(narrow, "C:\\WINNT\\x");
  EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, narrow, sizeof narrow), 0u);
}

}  // namespace
