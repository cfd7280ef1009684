/*
 * Checks how the tokenizer cuts a PCL stream into padding, text, escapes, commands and universal
 * exits. Bytes turns a string into the span a Tokenizer reads, and Next is called until it gives
 * kEnd or kError. The table test gathers the tokens with All and compares them field by field with
 * compact Want records; the tests after it check that tokens cover the stream without gaps, that
 * errors persist, and that large numbers are clamped.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pclstream/tokenizer.h"
#include "stream_bytes.h"

namespace {

using pclstream::StreamError;
using pclstream::Token;
using pclstream::TokenKind;
using pclstream::testing::Bytes;

// One token written compactly: kind letter (P padding, T text, E two-character
// escape, C command, U universal exit), then the fields that matter.
struct Want {
  char kind;
  char parameterised = 0, group = 0, terminator = 0;
  // False when further commands share the same escape: in ESC *b2m0S the M is not final and the S
  // is.
  bool final = true;
  int32_t value = 0;
  std::string data = {};
  // Zero when the number is written without a sign, which tells the relative +300 from an absolute
  // 300.
  char sign = 0;
};

std::vector<Token> All(const std::string& stream) {
  pclstream::Tokenizer tokens(Bytes(stream));
  std::vector<Token> all;
  // The closing kEnd or kError token is left out, so a stream that fails yields the tokens before
  // the fault and the caller sees a shorter list.
  for (Token t = tokens.Next(); t.kind != TokenKind::kEnd && t.kind != TokenKind::kError; t = tokens.Next()) {
    all.push_back(t);
  }
  return all;
}

char Letter(TokenKind kind) {
  switch (kind) {
    case TokenKind::kPadding: return 'P';
    case TokenKind::kText: return 'T';
    case TokenKind::kEscape: return 'E';
    case TokenKind::kCommand: return 'C';
    case TokenKind::kUniversalExit: return 'U';
    // No Want uses '?', so a kind without a letter fails the comparison.
    default: return '?';
  }
}

TEST(Tokenizer, Table) {
  const std::string esc = "\x1b";
  struct Case {
    std::string stream;
    std::vector<Want> tokens;
  };
  // Terminators are reported in upper case even where a lower-case letter chains commands. Data is
  // taken by count before parsing goes on, so in 3vabc2wde0Y the 2 after abc starts the next
  // command, and an ESC inside counted data stays data. A missing number reads as 0, and the
  // fraction of 1.5 is dropped.
  const std::vector<Case> cases = {
      {esc + "E", {{'E', 0, 0, 'E'}}},
      {esc + "*r1A", {{'C', '*', 'r', 'A', true, 1}}},
      {esc + "*b2m0S", {{'C', '*', 'b', 'M', false, 2}, {'C', '*', 'b', 'S', true, 0}}},
      {esc + "*b3vabc2wde0Y",
       {{'C', '*', 'b', 'V', false, 3, "abc"}, {'C', '*', 'b', 'W', false, 2, "de"}, {'C', '*', 'b', 'Y', true, 0}}},
      {esc + "*b0W" + esc + "*b4Y", {{'C', '*', 'b', 'W', true, 0, ""}, {'C', '*', 'b', 'Y', true, 4}}},
      {esc + "*rbC", {{'C', '*', 'r', 'B', false, 0}, {'C', '*', 'r', 'C', true, 0}}},
      {esc + "%-12345X@PJL ENTER LANGUAGE\r\n",
       {{'U', '%', 0, 'X', true, -12345, "", '-'}, {'T', 0, 0, 0, true, 0, "@PJL ENTER LANGUAGE\r\n"}}},
      {esc + "%-1X", {{'C', '%', 0, 'X', true, -1, "", '-'}}},
      {std::string(3, '\0') + esc + "E" + std::string(1, '\0'),
       {{'P', 0, 0, 0, true, 0, std::string(3, '\0')}, {'E', 0, 0, 'E'}, {'P', 0, 0, 0, true, 0, std::string(1, '\0')}}},
      {"ab\x0c" + std::string(2, '\0'), {{'T', 0, 0, 0, true, 0, "ab\x0c"}, {'P', 0, 0, 0, true, 0, std::string(2, '\0')}}},
      {esc + "*p+300X" + esc + "*p-5x7Y",
       {{'C', '*', 'p', 'X', true, 300, "", '+'}, {'C', '*', 'p', 'X', false, -5, "", '-'}, {'C', '*', 'p', 'Y', true, 7}}},
      {esc + "&l0H" + esc + "(8U" + esc + "(s4099T",
       {{'C', '&', 'l', 'H', true, 0}, {'C', '(', 0, 'U', true, 8}, {'C', '(', 's', 'T', true, 4099}}},
      {esc + "*g8W" + std::string("\x02\x01\x02\x58\x02\x58\x00\x02", 8) + esc + "&u600D",
       {{'C', '*', 'g', 'W', true, 8, std::string("\x02\x01\x02\x58\x02\x58\x00\x02", 8)},
        {'C', '&', 'u', 'D', true, 600}}},
      {esc + "*c1.5X", {{'C', '*', 'c', 'X', true, 1}}},
      {esc + "&p3Xa" + esc + "c", {{'C', '&', 'p', 'X', true, 3, "a" + esc + "c"}}},  // transparent data
      {esc + "*b2V" + std::string(2, '\x1b'), {{'C', '*', 'b', 'V', true, 2, std::string(2, '\x1b')}}},
  };
  for (const Case& c : cases) {
    const std::vector<Token> got = All(c.stream);
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.tokens.size()) << c.stream;
    for (size_t i = 0; i < got.size(); ++i) {
      const Token& t = got[i];
      const Want& w = c.tokens[i];
      SCOPED_TRACE(c.stream + " token " + std::to_string(i));
      EXPECT_EQ(Letter(t.kind), w.kind);
      EXPECT_EQ(t.parameterised, w.parameterised);
      EXPECT_EQ(t.group, w.group);
      EXPECT_EQ(t.terminator, w.terminator);
      EXPECT_EQ(t.final, w.final);
      EXPECT_EQ(t.value, w.value);
      EXPECT_EQ(t.sign, w.sign);
      EXPECT_EQ(std::string(t.data.begin(), t.data.end()), w.data);
    }
  }
}

TEST(Tokenizer, OffsetsAndLengthsCoverTheStream) {
  // The tokens end at 2, 9, 11 and 13: a command's length includes its data, and a chained one
  // starts right after it, without an escape of its own.
  const std::string s = std::string(2, '\0') + "\x1b*b2v" + "xy" + "0Y" + "\x1b" "E";
  pclstream::Tokenizer tokens(Bytes(s));
  size_t end = 0;
  for (Token t = tokens.Next(); t.kind != TokenKind::kEnd; t = tokens.Next()) {
    // Has to be fatal: an error is returned again on each call, so the loop would never reach
    // kEnd.
    ASSERT_NE(t.kind, TokenKind::kError);
    EXPECT_EQ(t.offset, end);
    end = t.offset + t.length;
  }
  EXPECT_EQ(end, s.size());
}

TEST(Tokenizer, ErrorsAreReportedAndSticky) {
  struct Case {
    std::string stream;
    StreamError error;
    size_t offset;
  };
  // Most offsets name the ESC that starts the sequence, as 2 does in the first case, after "ab".
  // kBadParameter names the offending byte itself: in ESC *b12 followed by 01 that byte is at 5.
  const Case cases[] = {
      {"ab\x1b", StreamError::kTruncatedEscape, 2},
      {"\x1b*b12", StreamError::kTruncatedEscape, 0},
      {"\x1b*", StreamError::kTruncatedEscape, 0},
      {"\x1b\x01", StreamError::kBadEscape, 0},
      {"\x1b\x1b", StreamError::kBadEscape, 0},
      {"\x1b*b12\x01", StreamError::kBadParameter, 5},
      {"\x1b*b5Wab", StreamError::kTruncatedData, 0},
      {"\x1b*b2v", StreamError::kTruncatedData, 0},
      {"\x1b*b-1W", StreamError::kBadDataLength, 0},
      {"\x1b*b99999999999999999999W", StreamError::kTruncatedData, 0},
      {"\x1b*b1vx\x1b", StreamError::kBadParameter, 6},
  };
  for (const Case& c : cases) {
    pclstream::Tokenizer tokens(Bytes(c.stream));
    Token t = tokens.Next();
    while (t.kind != TokenKind::kError && t.kind != TokenKind::kEnd) t = tokens.Next();
    ASSERT_EQ(t.kind, TokenKind::kError) << c.stream;
    EXPECT_EQ(t.error, c.error) << c.stream;
    EXPECT_EQ(t.offset, c.offset) << c.stream;
    EXPECT_EQ(tokens.Next().error, c.error) << c.stream;
  }
}

TEST(Tokenizer, ValuesSaturate) {
  // Both numbers exceed 32 bits and have to stop at the limit of their own sign; wrapping round
  // could turn a long move into a short or opposite one.
  const auto big = All("\x1b*p99999999999999Y\x1b*p-99999999999999Y");
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0].value, INT32_MAX);
  EXPECT_EQ(big[1].value, INT32_MIN);
}

}  // namespace
