/*
 * Checks the wsprintf family against expected text. Two tables pair the expected text with a
 * closure that makes the call, and a loop runs each closure on a buffer and compares both the text
 * and the returned count. The other tests cover what tables cannot show: the cut at the output
 * limit, the va_list form and null arguments.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include <nt/kernel.h>

namespace {

// The arguments differ in number and type from row to row, so a row holds the whole call as a
// function of the output buffer.
struct NarrowCase {
  const char* expected;
  std::function<int(char*)> run;
};
// Takes the format and its arguments together and puts them into a lambda without captures, so
// they are evaluated when the loop runs the row and not when the table is built.
#define A_CASE(expected, ...) \
  NarrowCase { expected, [](char* b) { return wsprintfA(b, __VA_ARGS__); } }

struct WideCase {
  const char16_t* expected;
  std::function<int(WCHAR*)> run;
};
#define W_CASE(expected, ...) \
  WideCase { expected, [](WCHAR* b) { return wsprintfW(b, __VA_ARGS__); } }

// The width counts the sign, so %05d turns -42 into -0042. A precision switches off zero padding,
// so %06.3d pads 007 with blanks to six places. %hu keeps the low 16 bits, which makes 65537 print
// as 1.
TEST(Wsprintf, NarrowConversions) {
  const NarrowCase cases[] = {
      A_CASE("42", "%d", 42),
      A_CASE("-42", "%d", -42),
      A_CASE("-2147483648", "%i", INT_MIN),
      A_CASE("4294967295", "%u", -1),
      A_CASE("ff|FF", "%x|%X", 255, 255),
      A_CASE("0xff|0XFF|0", "%#x|%#X|%#x", 255, 255, 0),
      A_CASE("   42|42   |", "%5d|%-5d|", 42, 42),
      A_CASE("00042|-0042|42   |", "%05d|%05d|%-05d|", 42, -42, 42),
      A_CASE("007|   007|   007", "%.3d|%6.3d|%06.3d", 7, 7, 7),
      A_CASE("0x001a|0xff    |", "%#06x|%-#8x|", 26, 255),
      A_CASE("DEADBEEF", "%08X", 0xDEADBEEF),
      A_CASE("-5|4294967295|1234", "%ld|%lu|%lx", -5L, 0xFFFFFFFFUL, 0x1234L),
      A_CASE("4464|1", "%hd|%hu", 70000, 65537),  // 70000 is 0x11170
      A_CASE("-1234567890123", "%I64d", -1234567890123LL),
      A_CASE("18446744073709551615|123456789ABCDEF", "%I64u|%I64X", ~0ULL, 0x123456789ABCDEFULL),
      A_CASE("A|  A|A  |", "%c|%3c|%-3c|", 'A', 'A', 'A'),
      A_CASE("\xE9|\x80|x", "%C|%lc|%hc", u'\u00E9', u'\u20AC', 'x'),
      A_CASE("abc|wide|wide|narrow", "%s|%S|%ls|%hs", "abc", u"wide", u"wide", "narrow"),
      A_CASE("port=LPT1 7", "port=%ws %u", u"LPT1", 7u),
      A_CASE("ab|   ab|ab   |    a|", "%.2s|%5s|%-5s|%5.1s|", "abc", "ab", "ab", "ab"),
      A_CASE("(null)|(null)", "%s|%S", static_cast<const char*>(nullptr), static_cast<const WCHAR*>(nullptr)),
      A_CASE("?\xC0", "%S", u"\u0410\u00C0"),
      A_CASE("%|100%", "%%|100%%"),
      A_CASE("x and 3", "%s and %d", "x", 3),
      A_CASE("0", "%.0d", 0),
      A_CASE("0000000000001234", "%p", reinterpret_cast<void*>(0x1234)),
      // Types the formatter lacks print their character and take no argument.
      A_CASE("f|*d|+d|7", "%f|%*d|%+d|%d", 7),
      A_CASE("ab", "ab%5"),
      A_CASE("50", "50%"),
      A_CASE("", ""),
  };
  for (const auto& c : cases) {
    char buf[WSPRINTF_LIMIT + 8];
    // The filler takes the place of zeros, so a missing terminator shows up as extra characters in
    // the comparison.
    std::memset(buf, 'Z', sizeof buf);
    int n = c.run(buf);
    EXPECT_STREQ(buf, c.expected);
    // The returned count leaves out the terminator.
    EXPECT_EQ(n, int(std::strlen(c.expected))) << c.expected;
  }
}

// In the wide form %s takes wide text and %S narrow text, the reverse of the narrow form, while
// %hs and %ls mean the same in both. Narrow arguments are read as 1252 here: byte 0x80 becomes
// U+20AC. Counts are in UTF-16 units, so a surrogate pair counts as two.
TEST(Wsprintf, WideConversions) {
  const WideCase cases[] = {
      W_CASE(u"wide|narrow|narrow|wide", u"%s|%S|%hs|%ls", u"wide", "narrow", "narrow", u"wide"),
      W_CASE(u"\u20AC|\u20AC|\u00E9", u"%c|%C|%hc", u'\u20AC', '\x80', '\xE9'),
      W_CASE(u"caf\u00E9", u"%S", "caf\xE9"),
      W_CASE(u"-3|   AB|0x00ab", u"%d|%5X|%#06x", -3, 0xAB, 0xAB),
      W_CASE(u"(null)", u"%s", static_cast<const WCHAR*>(nullptr)),
      W_CASE(u"\U0001F600|  \u0416", u"%s|%3s", u"\U0001F600", u"\u0416"),
      W_CASE(u"12345678901", u"%I64d", 12345678901LL),
  };
  for (const auto& c : cases) {
    WCHAR buf[WSPRINTF_LIMIT + 8];
    int n = c.run(buf);
    EXPECT_EQ(std::u16string(buf), std::u16string(c.expected));
    EXPECT_EQ(n, int(std::u16string(c.expected).size()));
  }
}

// The limit includes the terminator: 2000 letters are cut to 1023 with the NUL at index 1023, and
// the Z behind it must survive.
TEST(Wsprintf, OutputStopsAt1024CharactersWithTheTerminator) {
  std::string longText(2000, 'a');
  char buf[WSPRINTF_LIMIT + 8];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(wsprintfA(buf, "%s", longText.c_str()), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(buf[WSPRINTF_LIMIT - 1], 0);
  EXPECT_EQ(buf[WSPRINTF_LIMIT], 'Z');

  std::memset(buf, 'Z', sizeof buf);
  // The width is too large for any integer type, so it has to be capped and must not wrap round.
  // The padding then fills the output up to the final character, where the 1 still appears.
  EXPECT_EQ(wsprintfA(buf, "%99999999999999999999d", 1), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(buf[WSPRINTF_LIMIT], 'Z');
  EXPECT_EQ(buf[WSPRINTF_LIMIT - 2], '1');

  WCHAR wide[WSPRINTF_LIMIT + 8];
  std::u16string longWide(1500, u'w');
  wide[WSPRINTF_LIMIT] = u'Z';
  // The limit covers the whole output and not a single argument: the x and 1022 of the 1500
  // letters make up the 1023.
  EXPECT_EQ(wsprintfW(wide, u"x%s", longWide.c_str()), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(wide[WSPRINTF_LIMIT - 1], 0);
  EXPECT_EQ(wide[WSPRINTF_LIMIT], u'Z');
}

// Turns a variable argument list into the va_list that wvsprintfA needs. The list must be ended
// before returning.
int CallV(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}

TEST(Wsprintf, VaListFormAndBadInput) {
  char buf[64] = "untouched";
  EXPECT_EQ(CallV(buf, "%s=%d", "key", 5), 5);
  EXPECT_STREQ(buf, "key=5");
  EXPECT_EQ(wsprintfA(nullptr, "%d", 1), 0);
  // A null format still leaves a valid empty string, replacing the text of the call before it; a
  // null output can merely return 0.
  EXPECT_EQ(wsprintfA(buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
  WCHAR wide[4] = {u'x'};
  EXPECT_EQ(wsprintfW(wide, nullptr), 0);
  EXPECT_EQ(wide[0], 0);
}

}  // namespace
