// Strings in three widths: ASCII-only classes, the OS-style narrow copies,
// the formatter, and the width conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "csstring.h"

namespace {

TEST(CSString, IntegersToTextAndBack) {
  // "-2147483648" has 11 characters, so 12 with the terminator is the least that holds any 32-bit
  // int.
  WCHAR w[12];
  char n[12];
  // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  EXPECT_EQ(std::u16string(CSiInttotext(-2147483647 - 1, w)), u"-2147483648");
  EXPECT_EQ(std::u16string(CSwInttotext(0, w)), u"0");
  EXPECT_EQ(std::string(CSInttotext(2147483647, n)), "2147483647");
  // Leading blanks and a sign are accepted, and reading stops at the first non-digit. In the long
  // texts, 18 zeros leave room for one digit of "1234" and 17 zeros for two, giving 1 and 12.
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {{u" -42x", -42}, {u"abc", 0}, {u"\t+17", 17}, {u"", 0}, {u"-", 0},
               // Only 19 characters reach the narrow copy.
               {u"0000000000000000001234", 1}, {u"000000000000000001234", 12}};
  for (const Case& c : cases) {
    // The text's length is added to the message to tell which case failed.
    EXPECT_EQ(CSiTexttoint(c.text), c.value) << CSiStrlen(c.text);
  }
  EXPECT_EQ(CSTexttoint("  99 bottles"), 99);
}

TEST(CSString, AsciiOnlyCaseAndClasses) {
  EXPECT_EQ(CSiToupper(u'\u00e9'), u'\u00e9');
  EXPECT_EQ(CSiToupper(u'q'), u'Q');
  EXPECT_EQ(CSwTolower(u'Q'), u'q');
  EXPECT_EQ(CSToupper(0xE9), 0xE9);
  EXPECT_EQ(CSIsalpha(0xE9), 0);
  // As with the C character functions, a match is some nonzero value, not necessarily 1.
  EXPECT_NE(CSIsalnum('7'), 0);
  EXPECT_EQ(CSiIsalpha(u'7'), 0);
  EXPECT_NE(CSiIsupper(u'Z'), 0);
  EXPECT_EQ(CSiIslower(u'Z'), 0);
}

TEST(CSString, Comparisons) {
  EXPECT_EQ(CSStrcmp("a", "b"), -1);
  EXPECT_EQ(CSStrcmp("b", "a"), 1);
  // As an unsigned byte 0xE9 is 233, above 'a' at 97. As a signed char it would be -23 and reverse
  // the order.
  EXPECT_EQ(CSStrcmp("\xE9", "a"), 1);  // unsigned bytes
  EXPECT_EQ(CSStrcmp("same", "same"), 0);
  EXPECT_EQ(CSiStrcmpi(u"ABC", u"abc"), 0);
  EXPECT_LT(CSiStrcmpi(u"abc", u"ABD"), 0);
  // Case is folded for ASCII letters only, so the two forms of the accented letter stay different.
  EXPECT_NE(CSwStrcmpi(u"\u00c9", u"\u00e9"), 0);
  EXPECT_EQ(CSStrncmpi("HELLOx", "helloy", 5), 0);
  EXPECT_NE(CSiStrncmp(u"abc", u"abd", 3), 0);
  EXPECT_EQ(CSiStrncmp(u"abc", u"abd", 2), 0);
  EXPECT_EQ(CSiStrcmp(u"x", u"x"), 0);
}

TEST(CSString, CopiesAndSearches) {
  char buf[8];
  std::memset(buf, 'z', sizeof buf);
  // A count of 5 copies three characters and fills two places with NUL, leaving the sixth byte
  // untouched. With a count of 2 below, no terminator is written.
  CSStrncpy(buf, "abc", 5);
  EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0z", 6));
  std::memset(buf, 'z', sizeof buf);
  CSStrncpy(buf, "abc", 2);
  EXPECT_EQ(std::string(buf, 3), "abz");
  EXPECT_EQ(CSStrlen(nullptr), 0);
  EXPECT_EQ(CSStrcpy(buf, nullptr), nullptr);
  EXPECT_EQ(CSStrcat(nullptr, "x"), nullptr);
  WCHAR w[16];
  CSiStrcpy(w, u"ab");
  CSiStrcat(w, u"cab");
  EXPECT_EQ(std::u16string(w), u"abcab");
  EXPECT_EQ(CSiStrlen(w), 5);
  EXPECT_EQ(CSiStrchr(w, u'b'), w + 1);
  EXPECT_EQ(CSwStrrchr(w, u'b'), w + 4);
  EXPECT_EQ(CSiStrchr(w, u'q'), nullptr);
  const char* path = "a/b/c";
  EXPECT_EQ(CSStrrchr(path, '/'), path + 3);
  EXPECT_EQ(CSStrchr(path, '/'), path + 1);
}

TEST(CSString, Tokenizer) {
  // An array, not a literal, since the tokenizer takes writable text. Leading and repeated
  // delimiters produce no empty tokens, and a null first argument continues where the last call
  // stopped.
  WCHAR w[] = u",,one, two,,three";
  std::u16string got;
  for (WCHAR* t = CSiStrtok(w, u", "); t; t = CSiStrtok(nullptr, u", ")) got += std::u16string(t) + u"|";
  EXPECT_EQ(got, u"one|two|three|");
  char n[] = "a b";
  EXPECT_EQ(std::string(CSStrtok(n, " ")), "a");
  EXPECT_EQ(std::string(CSStrtok(nullptr, " ")), "b");
  EXPECT_EQ(CSStrtok(nullptr, " "), nullptr);
}

TEST(CSString, Formatting) {
  // Larger than the formatter's limit of 1024, so the cut seen below comes from the formatter and
  // not from the buffer.
  char n[1100];
  WCHAR w[1100];
  EXPECT_EQ(CSSprintf(n, "%d-%s-%04x", -5, "ab", 0xBEEF), 10);
  EXPECT_EQ(std::string(n), "-5-ab-beef");
  EXPECT_EQ(CSiSprintf(w, u"SHRMUT_%s", u"ppi"), 10);
  EXPECT_EQ(std::u16string(w), u"SHRMUT_ppi");
  // Bounded at 1024 characters with the terminator.
  std::string big(2000, 'x');
  // Returns the characters written, not the 2000 the full text would need as snprintf would, so
  // the result does not reveal the full length.
  EXPECT_EQ(CSSprintf(n, "%s", big.c_str()), 1023);
  EXPECT_EQ(std::string(n).size(), 1023u);
}

TEST(CSString, WidthConversions) {
  WCHAR w[8];
  // The count includes the terminator here, 2 + 1, whereas the conversion back below returns 2 for
  // the same text.
  EXPECT_EQ(CSChar2iChar(w, "A\xE9"), 3);
  EXPECT_EQ(std::u16string(w), u"A\u00e9");
  char n[8] = "zzzzzzz";
  EXPECT_EQ(CSiChar2Char(n, w), 2);
  EXPECT_EQ(std::string(n, 3), std::string("A\xE9\0", 3));
  std::memset(n, 'z', sizeof n);
  // U+0410 does not fit in one byte, so the conversion stops there with -1. A caller must not
  // treat the destination as a string then.
  EXPECT_EQ(CSiChar2Char(n, u"ab\u0410c"), -1);
  EXPECT_EQ(std::string(n, 3), "abz");  // what came before stays, no terminator
  // The bounded form does not count the terminator but still writes one, so the destination needs
  // room for one more than the limit. It also stops at the source's end: 2 for "ab" with a limit
  // of 5.
  EXPECT_EQ(CSChar2iCharL(w, "abcdef", 3), 3);
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_EQ(CSChar2iCharL(w, "ab", 5), 2);
  EXPECT_EQ(std::u16string(w), u"ab");
  // A destination that cannot take the text is left alone.
  EXPECT_EQ(CSChar2iChar(nullptr, "abc"), 1);
  EXPECT_EQ(CSChar2iCharL(nullptr, "abc", 2), 1);
}

}  // namespace
