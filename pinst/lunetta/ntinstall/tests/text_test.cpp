/*
 * Checks the text helpers: number parsing, splitting, the choice of a separator and printf-like
 * formatting. Each test runs a table of rows through one function. Many rows pin down results for
 * odd input that scripts may depend on, so a changed row means changed behaviour.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "format.h"
#include "utility.h"

namespace {

// Digits are added by place, and any other character takes away its place value: "-1" is 1 - 10 =
// -9, and "1a" is 10 - 1 = 9. 4294967297 is 2^32 + 1 and wraps to 1.
TEST(SetupText, DecimalTextSubtractsThePlaceOfEveryNonDigit) {
  struct Row {
    const char16_t* text;
    int32_t value;
  } rows[] = {
      {u"123", 123}, {u"", 0}, {u"-1", -9}, {u"0", 0}, {u"1a", 9}, {u" 5", -5}, {u"4294967297", 1},
  };
  for (auto& r : rows) EXPECT_EQ(DecimalValue(r.text), r.value) << Narrow(r.text);
}

// Reading from the right, "0x1G2" gives 2 and stops at G; the x of a prefix ends the number in the
// same way.
TEST(SetupText, HexTextStopsAtTheFirstNonDigitFromTheRight) {
  struct Row {
    const char16_t* text;
    uint32_t value;
  } rows[] = {
      {u"0x1F", 31}, {u"1F", 31}, {u"0X1f", 31}, {u"0x1G2", 2}, {u"", 0}, {u"0x", 0}, {u"FFFFFFFF", 0xFFFFFFFF},
      {u"G", 0},
  };
  for (auto& r : rows) EXPECT_EQ(HexValue(r.text), r.value) << Narrow(r.text);
}

// The limit counts the cuts, with 0 for no limit: "a=b=c" with 1 is cut once and keeps "b=c"
// whole.
TEST(SetupText, SplitKeepsTheRestAndEmptyPieces) {
  struct Row {
    const char16_t* text;
    const char16_t* separator;
    int limit;
    std::vector<WString> pieces;
  } rows[] = {
      {u"a!b!c", u"!", 0, {u"a", u"b", u"c"}},
      {u"abc", u"!", 0, {u"abc"}},
      {u"a!", u"!", 0, {u"a", u""}},
      {u"!a", u"!", 0, {u"", u"a"}},
      {u"a=b=c", u"=", 1, {u"a", u"b=c"}},
      {u"x -U -Ia", u" -", 0, {u"x", u"U", u"Ia"}},
      {u"aBa", u"b", 0, {u"aBa"}},  // exact, case-sensitive
      {u"abc", u"", 0, {u"abc"}},   // an empty separator gives the whole text
      {u"", u"!", 0, {u""}},
  };
  for (auto& r : rows) {
    std::vector<WString> pieces;
    Split(r.text, r.separator, pieces, r.limit);
    EXPECT_EQ(pieces, r.pieces) << Narrow(r.text);
  }
}

// Candidates go up by character code: with "!", the double quote and "#" all taken, "$" is next.
TEST(SetupText, SeparatorIsTheFirstCharacterFromBangNotInTheText) {
  struct Row {
    const char16_t* text;
    char16_t separator;
  } rows[] = {
      {u"NAME", u'!'}, {u"A!B", u'"'}, {u"!\"#", u'$'}, {u"", u'!'}, {u"\"", u'!'},
  };
  for (auto& r : rows) EXPECT_EQ(ChooseSeparator(r.text), r.separator) << Narrow(r.text);
}

// An unknown conversion prints its letter, a lone "%" at the end prints nothing, and the sign
// counts towards the width, so %03d of -4 is "-04".
TEST(SetupText, FormattingPrintsNothingForAMismatchedOrMissingArgument) {
  struct Row {
    const char16_t* format;
    std::vector<FormatArg> args;
    const char16_t* out;
  } rows[] = {
      {u"%s = %d", {u"x", 5}, u"x = 5"},
      {u"[%5s|%-3d|%03d]", {u"ab", 7, -4}, u"[   ab|7  |-04]"},
      {u"%x %X %u %c %%", {255, 255, -1, 'A'}, u"ff FF 4294967295 A %"},
      {u"%s and %s", {u"one"}, u"one and "},
      {u"%d", {u"text"}, u""},
      {u"%s", {42}, u""},
      {u"%.2s%q", {u"abc"}, u"abq"},
      {u"100%", {}, u"100"},
  };
  for (auto& r : rows)
    EXPECT_EQ(FormatText(r.format, r.args.data(), r.args.size()), WString(r.out)) << Narrow(r.format);
}

}  // namespace
