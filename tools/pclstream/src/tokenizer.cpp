/*
 * Splits a printer stream into text, padding, escapes and commands without copying, so token data
 * views the stream. Next recognises the kind of token and hands parameterised commands to
 * NextCommand. Commands chained under one prefix become separate tokens: parameterised_, group_
 * and inGroup_ carry the prefix from one call to the next. An error is final, and later calls
 * return it again.
 */
#include "pclstream/tokenizer.h"

#include <limits>

namespace pclstream {
namespace {

constexpr uint8_t kEsc = 0x1B;

bool IsParameterised(uint8_t c) { return c >= 0x21 && c <= 0x2F; }
// This range serves twice: after the prefix it names the group, and after a number it ends a
// command while the sequence goes on.
bool IsGroupOrContinue(uint8_t c) { return c >= 0x60 && c <= 0x7E; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x5E; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* StreamErrorName(StreamError error) {
  switch (error) {
    case StreamError::kNone: return "no error";
    case StreamError::kTruncatedEscape: return "stream ends inside an escape";
    case StreamError::kBadEscape: return "invalid escape";
    case StreamError::kBadParameter: return "invalid parameter";
    case StreamError::kBadDataLength: return "negative data length";
    case StreamError::kTruncatedData: return "data runs past the end of the stream";
    case StreamError::kUnsupportedMethod: return "unsupported compression method";
    case StreamError::kBadConfiguration: return "invalid raster configuration";
    case StreamError::kCorruptRow: return "corrupt compressed row";
    case StreamError::kRowTooWide: return "row too wide";
    case StreamError::kTooManyPlanes: return "too many planes in a row";
  }
  return "unknown error";
}

// For these commands the value is a count of raw bytes that follow. They must be skipped as data,
// since they may contain the escape byte.
bool CarriesData(char parameterised, char group, char terminator) {
  if (terminator == 'W') return true;
  if (parameterised == '*' && group == 'b' && terminator == 'V') return true;
  return parameterised == '&' && group == 'p' && terminator == 'X';
}

Token Tokenizer::Fail(StreamError error, size_t at) {
  error_ = Token{};
  error_.kind = TokenKind::kError;
  error_.error = error;
  error_.offset = at;
  // Nothing after an error is read.
  pos_ = stream_.size();
  inGroup_ = false;
  return error_;
}

Token Tokenizer::Next() {
  if (error_.kind == TokenKind::kError) return error_;
  const size_t start = pos_;
  if (inGroup_) return NextCommand(start);
  Token t;
  t.offset = start;
  if (pos_ >= stream_.size()) return t;

  const uint8_t b = stream_[pos_];
  if (b != kEsc) {
    const bool padding = b == 0;
    // Runs of zero bytes and of other bytes become separate tokens, each reaching up to the next
    // escape.
    t.kind = padding ? TokenKind::kPadding : TokenKind::kText;
    while (pos_ < stream_.size() && stream_[pos_] != kEsc && (stream_[pos_] == 0) == padding) ++pos_;
    t.length = pos_ - start;
    t.data = stream_.subspan(start, t.length);
    return t;
  }

  if (pos_ + 1 >= stream_.size()) return Fail(StreamError::kTruncatedEscape, start);
  const uint8_t c = stream_[pos_ + 1];
  // Two-byte escapes such as ESC E have no parameters.
  if (c >= 0x30 && c <= 0x7E) {
    pos_ += 2;
    t.kind = TokenKind::kEscape;
    t.terminator = static_cast<char>(c);
    t.length = 2;
    return t;
  }
  if (!IsParameterised(c)) return Fail(StreamError::kBadEscape, start);
  pos_ += 2;
  parameterised_ = static_cast<char>(c);
  group_ = 0;
  // The group is optional; ESC%-12345X has none, so group_ stays 0.
  if (pos_ < stream_.size() && IsGroupOrContinue(stream_[pos_])) group_ = static_cast<char>(stream_[pos_++]);
  inGroup_ = true;
  return NextCommand(start);
}

Token Tokenizer::NextCommand(size_t start) {
  Token t;
  t.kind = TokenKind::kCommand;
  t.offset = start;
  t.parameterised = parameterised_;
  t.group = group_;

  if (pos_ < stream_.size() && (stream_[pos_] == '+' || stream_[pos_] == '-')) t.sign = static_cast<char>(stream_[pos_++]);
  int64_t value = 0;
  for (; pos_ < stream_.size() && IsDigit(stream_[pos_]); ++pos_) {
    t.hasValue = true;
    // Digits stop accumulating once the value exceeds int32, so the 64-bit number cannot overflow
    // however many follow; the clamp below then limits it.
    if (value <= std::numeric_limits<int32_t>::max()) value = value * 10 + (stream_[pos_] - '0');
  }
  if (pos_ < stream_.size() && stream_[pos_] == '.') {  // a fraction is read and dropped
    for (++pos_; pos_ < stream_.size() && IsDigit(stream_[pos_]); ++pos_) t.hasValue = true;
  }
  if (t.sign == '-') value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  t.value = static_cast<int32_t>(value);

  if (pos_ >= stream_.size()) return Fail(StreamError::kTruncatedEscape, start);
  const uint8_t p = stream_[pos_];
  // A lower-case terminator keeps the prefix for the next command and is stored as upper case.
  // ESC*b3m10W yields M with value 3, then W with value 10, whose offset is that of its first
  // digit.
  if (IsGroupOrContinue(p)) {
    t.final = false;
    t.terminator = static_cast<char>(p - 0x20);
  } else if (IsFinal(p)) {
    t.final = true;
    t.terminator = static_cast<char>(p);
  } else {
    return Fail(StreamError::kBadParameter, pos_);
  }
  ++pos_;
  inGroup_ = !t.final;

  if (CarriesData(t.parameterised, t.group, t.terminator)) {
    // Checked after clamping, so an oversized count becomes the int32 maximum and is then compared
    // with the bytes left.
    if (t.value < 0) return Fail(StreamError::kBadDataLength, start);
    const size_t n = static_cast<size_t>(t.value);
    if (n > stream_.size() - pos_) return Fail(StreamError::kTruncatedData, start);
    t.data = stream_.subspan(pos_, n);
    // The data comes right after the terminator, even when further commands of the group follow
    // it.
    pos_ += n;
  }
  // The universal exit parses as an ordinary command and is told apart by its exact value.
  if (t.parameterised == '%' && t.group == 0 && t.terminator == 'X' && t.final && t.value == -12345) {
    t.kind = TokenKind::kUniversalExit;
  }
  t.length = pos_ - start;
  return t;
}

}  // namespace pclstream
