/*
 * Checks the small string and arithmetic calls: MulDiv, the lstr functions, and the case and class
 * functions for characters. Most tests compare fixed inputs with exact results, including the
 * returned pointers and what must stay untouched in a buffer. Where wide and narrow forms share a
 * table, the narrow input is made from the wide row through the ANSI page, so both are held to the
 * same outcome. One test runs through all 16-bit units to tie lowering to raising.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include <nt/kernel.h>
#include <plat/text.h>

namespace {

// The product needs more than 32 bits: INT_MAX * INT_MAX / INT_MAX must come back as INT_MAX. 5 /
// 3 rounds to 2 and 4 / 3 to 1, and a half moves away from zero, so -1 / 2 gives -1. That is also
// the failure value, for a zero divisor or a result out of range such as 65536 * 65536 / 2, so the
// return value by itself cannot tell them apart.
TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsWithMinusOne) {
  struct Row {
    int a, b, c, expected;
  } rows[] = {
      {10, 3, 2, 15},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {1, -1, 2, -1},
      {3, 1, -2, -2},
      {-3, 1, -2, 2},
      {5, 1, 3, 2},
      {4, 1, 3, 1},
      {-4, 1, 3, -1},
      {-5, 1, 3, -2},
      {7, 0, 3, 0},
      {12, 96, 72, 16},
      {-32868, 200, 300, -21912},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MIN, -1, -1, INT_MIN},
      {1, 1, 0, -1},
      {INT_MAX, 2, 1, -1},
      {INT_MIN, -1, 1, -1},
      {65536, 65536, 2, -1},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
  };
  for (const auto& r : rows) EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

TEST(Lstr, NullPointersAreHandled) {
  WCHAR w[8] = u"keep";
  char a[8] = "keep";
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
  EXPECT_EQ(lstrcpyW(w, nullptr), nullptr);
  EXPECT_EQ(lstrcpyA(a, nullptr), nullptr);
  EXPECT_EQ(lstrcatW(w, nullptr), nullptr);
  EXPECT_EQ(lstrcatA(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrcpynW(w, nullptr, 4), nullptr);
  EXPECT_EQ(lstrcpynA(nullptr, "x", 4), nullptr);
  // The refused calls must not have changed either buffer.
  EXPECT_EQ(std::u16string(w), u"keep");
  EXPECT_STREQ(a, "keep");
}

TEST(Lstr, CopyAppendAndLength) {
  WCHAR w[16];
  EXPECT_EQ(lstrcpyW(w, u"print"), w);
  EXPECT_EQ(lstrcatW(w, u"er"), w);
  EXPECT_EQ(std::u16string(w), u"printer");
  EXPECT_EQ(lstrlenW(w), 7);
  char a[16];
  lstrcpyA(a, "ab");
  lstrcatA(a, "cd");
  EXPECT_STREQ(a, "abcd");
  EXPECT_EQ(lstrlenA(a), 4);
}

TEST(Lstr, CopyNKeepsRoomForTheTerminator) {
  WCHAR w[8];
  // The count includes the terminator, so 4 leaves room for three letters.
  EXPECT_EQ(lstrcpynW(w, u"abcdef", 4), w);
  EXPECT_EQ(std::u16string(w), u"abc");
  lstrcpynW(w, u"ab", 8);
  EXPECT_EQ(std::u16string(w), u"ab");
  // A count of 1 has room for the terminator alone, while the count of 0 below writes nothing and
  // keeps the q.
  lstrcpynW(w, u"abcdef", 1);
  EXPECT_EQ(w[0], 0);
  w[0] = u'q';
  EXPECT_EQ(lstrcpynW(w, u"abcdef", 0), w);
  EXPECT_EQ(w[0], u'q');
  char a[8];
  std::memset(a, 'Z', sizeof a);
  lstrcpynA(a, "abcdef", 3);
  EXPECT_STREQ(a, "ab");
  // Two letters and the terminator fill the count of 3. The next byte stays as it was, so the copy
  // neither overruns nor pads.
  EXPECT_EQ(a[3], 'Z');
}

// Results are exactly -1, 0 or 1, and null compares as an empty string. Plain comparison goes by
// character value, which puts U+00E9 after U+00C9; the other form makes the two equal.
TEST(Lstr, Comparisons) {
  struct Row {
    const char16_t *a, *b;
    int cmp, cmpi;
  } rows[] = {
      {u"a", u"b", -1, -1},
      {u"b", u"a", 1, 1},
      {u"abc", u"abc", 0, 0},
      {u"ab", u"abc", -1, -1},
      {u"ABC", u"abc", -1, 0},
      {u"\u00E9", u"\u00C9", 1, 0},
      {u"a", u"B", 1, -1},
      {u"_", u"a", -1, 1},  // ordinal after upper-casing: '_' is above 'A'
      {nullptr, u"", 0, 0},
      {nullptr, u"a", -1, -1},
      {u"a", nullptr, 1, 1},
      {nullptr, nullptr, 0, 0},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(lstrcmpW(r.a, r.b), r.cmp);
    EXPECT_EQ(lstrcmpiW(r.a, r.b), r.cmpi);
    std::string a = plat::WideToAnsi(plat::WideView(r.a)), b = plat::WideToAnsi(plat::WideView(r.b));
    // c_str() is never null, so the null rows have to pass their null pointer on explicitly or
    // they would test an empty string instead.
    EXPECT_EQ(lstrcmpA(r.a ? a.c_str() : nullptr, r.b ? b.c_str() : nullptr), r.cmp);
    EXPECT_EQ(lstrcmpiA(r.a ? a.c_str() : nullptr, r.b ? b.c_str() : nullptr), r.cmpi);
  }
  // The narrow forms order by the characters, not the bytes: 0x80 is U+20AC.
  EXPECT_EQ(lstrcmpA("\x80", "\xA0"), 1);
}

// The case functions accept either a string or a single character carried in the pointer's low 16
// bits with the rest zero. These two pack such a character and unpack the answer.
LPWSTR CharArg(char16_t c) { return reinterpret_cast<LPWSTR>(uintptr_t(c)); }
char16_t CharResult(LPWSTR r) { return char16_t(reinterpret_cast<uintptr_t>(r)); }

TEST(Chars, UpperAndLowerInPlaceAndSingle) {
  // Case pairs need not be neighbours or share an alphabet block: U+00FF rises to U+0178, and
  // dotless U+0131 rises to the plain I.
  WCHAR w[] = u"abc\u00E9\u0131\u044F\u00FFz";
  EXPECT_EQ(CharUpperW(w), w);
  EXPECT_EQ(std::u16string(w), u"ABC\u00C9I\u042F\u0178Z");
  WCHAR l[] = u"\u00C0BC\u011E\u03A3\u0416\u0401\u0130";
  EXPECT_EQ(CharLowerW(l), l);
  EXPECT_EQ(std::u16string(l), u"\u00E0bc\u011F\u03C3\u0436\u0451i");
  EXPECT_EQ(CharResult(CharUpperW(CharArg(u'q'))), u'Q');
  EXPECT_EQ(CharResult(CharLowerW(CharArg(u'\u0139'))), u'\u013A');
  EXPECT_EQ(CharResult(CharUpperW(CharArg(u'1'))), u'1');

  // The narrow form maps through 1252: FF is U+00FF, whose capital U+0178 exists there as 9F.
  // Where the capital has no byte in the page, the character stays.
  char a[] = "abc\xE9\xFF\xB5";
  EXPECT_EQ(CharUpperA(a), a);
  EXPECT_STREQ(a, "ABC\xC9\x9F\xB5");  // micro sign's capital is not in 1252
  EXPECT_EQ(uintptr_t(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(0xE0)))), 0xC0u);
}

TEST(Chars, LowerIsTheInverseOfUpper) {
  // The counter is wider than 16 bits because it has to reach 0x10000 for the loop to end.
  for (uint32_t c = 0; c < 0x10000; ++c) {
    char16_t lower = CharResult(CharLowerW(CharArg(char16_t(c))));
    // Capital dotted I lowers to plain i, whose capital is plain I.
    if (lower != c && c != 0x130) {
      EXPECT_EQ(plat::UpperChar(lower), c) << std::hex << c;
    }
  }
}

TEST(Chars, BufferAndNext) {
  WCHAR w[] = u"abcd";
  // The count decides where it stops, not the terminator, so the fourth letter stays small.
  EXPECT_EQ(CharUpperBuffW(w, 3), 3u);
  EXPECT_EQ(std::u16string(w), u"ABCd");
  EXPECT_EQ(CharUpperBuffW(nullptr, 3), 0u);
  EXPECT_EQ(CharNextW(w), w + 1);
  // At the terminator the pointer does not move on, so stepping cannot leave the string.
  EXPECT_EQ(CharNextW(w + 4), w + 4);
  EXPECT_EQ(CharNextW(nullptr), nullptr);
}

TEST(Chars, Classes) {
  // The classes are independent: U+4E2D is a letter without case, U+00DF counts as lower case, and
  // half of a surrogate pair belongs to no class.
  struct Row {
    char16_t c;
    bool alpha, alnum, upper, lower;
  } rows[] = {
      {u'A', true, true, true, false},       {u'z', true, true, false, true},
      {u'5', false, true, false, false},     {u'_', false, false, false, false},
      {u' ', false, false, false, false},    {u'\u00E9', true, true, false, true},
      {u'\u00DF', true, true, false, true},  {u'\u0416', true, true, true, false},
      {u'\u4E2D', true, true, false, false}, {char16_t(0xD800), false, false, false, false},
      {u'\u20AC', false, false, false, false},
  };
  for (const auto& r : rows) {
    // BOOL may be any nonzero value for true, so it is reduced to bool before the comparison.
    EXPECT_EQ(bool(IsCharAlphaW(r.c)), r.alpha) << std::hex << int(r.c);
    EXPECT_EQ(bool(IsCharAlphaNumericW(r.c)), r.alnum) << std::hex << int(r.c);
    EXPECT_EQ(bool(IsCharUpperW(r.c)), r.upper) << std::hex << int(r.c);
    EXPECT_EQ(bool(IsCharLowerW(r.c)), r.lower) << std::hex << int(r.c);
  }
}

}  // namespace
