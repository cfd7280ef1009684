/*
 * Checks conversion between code pages and UTF-16 in both directions, and how the ANSI page is
 * chosen. The two table tests convert every row twice, first as a size query without a buffer and
 * then into a buffer filled with marker characters, so the size, the text and the end of writing
 * are checked together. Later tests cover refused arguments, a round trip of single bytes and a
 * comparison with the host's iconv. The last one changes the machine's setting inside a temporary
 * root and expects the running process to follow it at once.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

#include <nt/kernel.h>
#include <nt/profile.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

namespace {

// One call and its outcome. A nonzero error means that the size query and the conversion must both
// return 0.
struct ToWide {
  UINT codePage;
  DWORD flags;
  std::string bytes;
  int count;                // -1: up to and with the NUL
  std::u16string expected;  // ignored when error is set
  DWORD error;
};

// The compiler passes the full length, so embedded and trailing NULs survive: u"abc\0"_w has four
// units, while the bare literal would become a three-unit string.
std::u16string operator""_w(const char16_t* s, size_t n) { return std::u16string(s, n); }

// Counts are in bytes on the way in and in UTF-16 units on the way out. The 10-byte UTF-8 row
// holds characters of 1, 2, 3 and 4 bytes and gives 5 units, because the last one needs a
// surrogate pair. A sequence cut short, such as E2 82 before x, becomes one U+FFFD, whereas the
// encoded surrogate ED A0 80 becomes three.
TEST(MultiByteToWideChar, Table) {
  const ToWide rows[] = {
      {CP_ACP, 0, "abc", -1, u"abc\0"_w, 0},
      {CP_ACP, MB_PRECOMPOSED, "abc", 2, u"ab", 0},
      {1252, 0, "\x80\x9F\xE9\x81", 4, u"\u20AC\u0178\u00E9\u0081", 0},
      {CP_OEMCP, 0, "\x80\xE1\xB0\xFF\x9E", 5, u"\u00C7\u00DF\u2591\u00A0\u20A7", 0},
      {437, MB_ERR_INVALID_CHARS, "\x01\x7F", 2, u"\u0001\u007F", 0},
      {CP_UTF8, 0, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 10, u"h\u00E9\u20AC\U0001F600", 0},
      {CP_UTF8, 0, std::string("a\0b", 3), 3, u"a\0b"_w, 0},
      // Each ill-formed piece is one U+FFFD.
      {CP_UTF8, 0, "\xC3", 1, u"\uFFFD", 0},
      {CP_UTF8, 0, "\xC0\xAF", 2, u"\uFFFD\uFFFD", 0},
      {CP_UTF8, 0, "\xED\xA0\x80", 3, u"\uFFFD\uFFFD\uFFFD", 0},
      {CP_UTF8, 0, "\xE2\x82x", 3, u"\uFFFDx", 0},
      {CP_UTF8, 0, "\xF4\x90\x80\x80", 4, u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
      {CP_UTF8, 0, "\xFF", 1, u"\uFFFD", 0},
      {CP_UTF8, MB_ERR_INVALID_CHARS, "ok\xC3", 3, u"", ERROR_NO_UNICODE_TRANSLATION},
      {CP_UTF8, MB_ERR_INVALID_CHARS, "\xE2\x82\xAC", 3, u"\u20AC", 0},
      // Through iconv.
      {1251, 0, "\xC0\xFF", 2, u"\u0410\u044F", 0},
      {1250, 0, "\x8A", 1, u"\u0160", 0},
      {932, 0, "\x82\xA0" "a", 3, u"\u3042a", 0},
      {932, MB_ERR_INVALID_CHARS, "\x82", 1, u"", ERROR_NO_UNICODE_TRANSLATION},
      {28591, 0, "\xE9", 1, u"\u00E9", 0},
      // Bad requests.
      {CP_ACP, 0, "abc", 0, u"", ERROR_INVALID_PARAMETER},
      {12345, 0, "abc", 3, u"", ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, "abc", 3, u"", ERROR_INVALID_FLAGS},
      {CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, "abc", 3, u"", ERROR_INVALID_FLAGS},
      {CP_ACP, 0x100, "abc", 3, u"", ERROR_INVALID_FLAGS},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.codePage);
    SCOPED_TRACE(r.bytes);
    int size = MultiByteToWideChar(r.codePage, r.flags, r.bytes.c_str(), r.count, nullptr, 0);
    WCHAR buf[32];
    // The marker shows afterwards how far the call wrote.
    std::fill(std::begin(buf), std::end(buf), u'#');
    // Cleared so that an error found below was set by the second call and is not left over from
    // the size query.
    SetLastError(0);
    int n = MultiByteToWideChar(r.codePage, r.flags, r.bytes.c_str(), r.count, buf, 32);
    if (r.error) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(size, 0);
      EXPECT_EQ(GetLastError(), r.error);
      continue;
    }
    // A negative result would turn into a huge length, so it is taken as 0.
    EXPECT_EQ(std::u16string(buf, size_t(n > 0 ? n : 0)), r.expected);
    EXPECT_EQ(size, int(r.expected.size()));
    // The unit after the result keeps its marker: no terminator is added unless the source count
    // took one in.
    EXPECT_EQ(buf[r.expected.size()], u'#');
  }
}

// One narrowing call and its outcome; usedDefault tells whether some character had no equivalent
// in the page and was replaced.
struct ToNarrow {
  UINT codePage;
  std::u16string text;
  int count;
  const char* defaultChar;
  std::string expected;
  bool usedDefault;
};

// Replacement works by character, not by unit: U+1F600 takes two of the three units in its row,
// yet a single default character stands for it, giving "_!". With no default character given, the
// replacement is a question mark.
TEST(WideCharToMultiByte, Table) {
  const ToNarrow rows[] = {
      {CP_ACP, u"abc", -1, nullptr, std::string("abc\0", 4), false},
      {1252, u"\u20AC\u00E9\u0178", 3, nullptr, "\x80\xE9\x9F", false},
      {1252, u"\u0410x", 2, nullptr, "?x", true},
      {1252, u"\u0410x", 2, "*", "*x", true},
      {CP_OEMCP, u"\u00C7\u2591\u00E9\u00A0", 4, nullptr, "\x80\xB0\x82\xFF", false},
      {437, u"\u20AC", 1, nullptr, "?", true},
      {1251, u"\u0410\u00E9", 2, nullptr, "\xC0?", true},
      {932, u"\u3042", 1, nullptr, "\x82\xA0", false},
      {932, u"\U0001F600!", 3, "_", "_!", true},
      {28591, u"\u00FF\u0100", 2, nullptr, "\xFF?", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.codePage);
    // 2 is neither TRUE nor FALSE, so the comparisons below fail if a call leaves the flag alone.
    // The size query must report the same flag as the real conversion.
    BOOL usedInQuery = 2;
    int size = WideCharToMultiByte(r.codePage, 0, r.text.c_str(), r.count, nullptr, 0, r.defaultChar, &usedInQuery);
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    BOOL used = 2;
    int n = WideCharToMultiByte(r.codePage, 0, r.text.c_str(), r.count, buf, 32, r.defaultChar, &used);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), r.expected);
    EXPECT_EQ(size, int(r.expected.size()));
    EXPECT_EQ(buf[r.expected.size()], '#');
    EXPECT_EQ(used, r.usedDefault ? TRUE : FALSE);
    EXPECT_EQ(usedInQuery, used);
  }
}

TEST(WideCharToMultiByte, Utf8) {
  char buf[32];
  std::u16string text = u"h\u00E9\u20AC\U0001F600";
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), buf, 32, nullptr, nullptr), 10);
  EXPECT_EQ(std::string(buf, 10), "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A high surrogate without its partner. It becomes U+FFFD, three bytes in UTF-8, and with x and
  // the terminator that makes the 5 expected below.
  const WCHAR lone[] = {0xD800, u'x', 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, buf, 32, nullptr, nullptr), 5);
  EXPECT_STREQ(buf, "\xEF\xBF\xBDx");
  BOOL used;
  // UTF-8 has no use for a default character, so asking for the flag or passing a character is an
  // error, either one by itself.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, buf, 32, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, buf, 32, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_COMPOSITECHECK, lone, -1, buf, 32, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

TEST(CodePages, SizeRulesAndBadInput) {
  WCHAR w[4];
  char a[4] = {'#', '#', '#', '#'};
  // With its terminator the source needs five units and the buffer holds four. The call fails as a
  // whole and does not return a shortened text.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, w, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, w, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, w, -2), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcd", -1, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The marker is still there: the failed call left the first byte of the buffer alone.
  EXPECT_EQ(a[0], '#');
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, -1, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", 0, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0x8000, u"a", 1, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  EXPECT_EQ(WideCharToMultiByte(99999, 0, u"a", 1, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A conversion onto its own source is refused.
  char same[8] = "abc";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, same, -1, reinterpret_cast<LPWSTR>(same), 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(CodePages, EveryByteOfTheNativePagesRoundTrips) {
  // The strict flag proves that each of these bytes has a mapping, also those that 1252 leaves
  // undefined, such as 0x81, which becomes U+0081. The used flag starts as TRUE, so the call has
  // to clear it. Byte 0 is left out.
  for (UINT cp : {1252u, 437u}) {
    for (int b = 1; b < 256; ++b) {
      char in = char(b), out = 0;
      WCHAR w = 0;
      ASSERT_EQ(MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, &w, 1), 1);
      BOOL used = TRUE;
      ASSERT_EQ(WideCharToMultiByte(cp, 0, &w, 1, &out, 1, nullptr, &used), 1);
      EXPECT_EQ(out, in) << cp << " " << b;
      EXPECT_FALSE(used);
    }
  }
}

// The OEM table agrees with the host's own table of that code page.
TEST(CodePages, OemPageAgreesWithTheHostsTable) {
  iconv_t cd = iconv_open("UTF-16LE", "IBM437");
  // Hosts differ in the pages their iconv knows, so a missing one skips the test.
  if (cd == iconv_t(-1)) GTEST_SKIP() << "host has no IBM437";
  for (int b = 0x80; b < 0x100; ++b) {
    char in = char(b);
    // iconv moves the pointers and lowers the counts it is given, so they are set up anew for
    // every byte.
    char* src = &in;
    size_t left = 1;
    unsigned char out[4];
    char* dst = reinterpret_cast<char*>(out);
    size_t room = sizeof out;
    ASSERT_NE(iconv(cd, &src, &left, &dst, &room), size_t(-1));
    WCHAR w = 0;
    MultiByteToWideChar(437, 0, &in, 1, &w, 1);
    // The host's output is little-endian, low byte first: for 0x80 it is C7 00, which joins to
    // U+00C7.
    EXPECT_EQ(w, char16_t(out[0] | (out[1] << 8))) << std::hex << b;
  }
  iconv_close(cd);
}

// The machine's configuration chooses the ANSI page: CP_ACP and the narrow
// forms of the API then speak it (here Shift-JIS); a page that cannot be
// converted counts as 1252, as does a machine without the setting.
TEST(CodePages, AnsiPageOfTheMachine) {
  plat::testing::TempRoot root;
  // Without a setting in the new root the page is 1252, so the change to 932 below can be told
  // from the default.
  EXPECT_EQ(GetACP(), 1252u);
  const std::string japanese = "\x93\xfa\x96\x7b\x8c\xea";  // three characters in 932
  const std::u16string wide = u"\u65e5\u672c\u8a9e";
  ASSERT_TRUE(plat::machine::Set("ANSICodePage", "932"));
  EXPECT_EQ(GetACP(), 932u);
  WCHAR out[8] = {};
  // Each of these characters takes two bytes in 932, so six bytes give three units.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, japanese.data(), int(japanese.size()), out, 8), 3);
  EXPECT_EQ(std::u16string(out, 3), wide);
  EXPECT_EQ(plat::WideToAnsi(wide), japanese);
  EXPECT_EQ(plat::AnsiToWide(japanese), wide);

  ASSERT_TRUE(WritePrivateProfileStringW(u"names", u"ja", wide.c_str(), u"C:\\names.INI"));
  char narrow[32] = {};
  // Stored through the wide form and read through the narrow one, the text comes back as six bytes
  // of 932; the count leaves out the terminator.
  ASSERT_EQ(GetPrivateProfileStringA("names", "ja", "", narrow, sizeof narrow, "C:\\names.INI"), 6u);
  EXPECT_EQ(std::string(narrow), japanese);
  EXPECT_EQ(plat::Ansi1252ToWide("\x80"), u"\u20ac");  // the fixed page stays 1252

  ASSERT_TRUE(plat::machine::Set("ANSICodePage", "12345"));
  EXPECT_EQ(GetACP(), 1252u);
}

}  // namespace
