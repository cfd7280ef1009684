// Tokenizer of the printer stream: NUL padding, plain bytes, two-character
// escapes, parameterised escapes (one token per command of a combined group,
// as in ESC*b12v30w0Y), their data and the universal exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pclstream {

enum class StreamError : uint8_t {
  kNone,
  kTruncatedEscape,   // the stream ends inside an escape
  kBadEscape,         // ESC followed by a byte that starts no escape
  kBadParameter,      // a value field not ended by a parameter character
  kBadDataLength,     // a negative byte count on a data-bearing command
  kTruncatedData,     // fewer bytes left than a command announces
  kUnsupportedMethod, // a compression method other than 0, 2, 3 and 9
  kBadConfiguration,  // an ESC*g#W block of the wrong size or form
  kCorruptRow,        // compressed data that runs past its own end
  kRowTooWide,        // a row wider than kMaxPlaneBytes
  kTooManyPlanes,     // more than kMaxPlanes planes in one row
};

// Short English name of an error, for messages.
const char* StreamErrorName(StreamError error);

enum class TokenKind : uint8_t {
  kEnd,           // no bytes left
  kError,         // see Token::error; every later call returns it again
  kPadding,       // a run of NUL bytes
  kText,          // a run of bytes that are neither ESC nor NUL
  kEscape,        // ESC and one character: `terminator`
  kCommand,       // one command of a parameterised escape
  kUniversalExit, // ESC%-12345X
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  StreamError error = StreamError::kNone;
  size_t offset = 0;  // of the token's first byte (of the value field inside a group)
  size_t length = 0;  // bytes of the token, data included
  // Commands: the parameterised character (0x21 to 0x2F), the group character
  // (0 when there is none, as in ESC%-12345X), the terminator in upper case and
  // whether it ended the escape (upper case in the stream).
  char parameterised = 0;
  char group = 0;
  char terminator = 0;
  bool final = true;
  char sign = 0;          // '+', '-' or 0 as written
  bool hasValue = false;  // digits were present
  int32_t value = 0;      // integer part, saturated to the 32-bit range
  std::span<const uint8_t> data;  // padding, text, or a command's data bytes
};

class Tokenizer {
 public:
  explicit Tokenizer(std::span<const uint8_t> stream) : stream_(stream) {}

  Token Next();
  size_t position() const { return pos_; }

 private:
  Token NextCommand(size_t start);
  Token Fail(StreamError error, size_t at);

  std::span<const uint8_t> stream_;
  size_t pos_ = 0;
  bool inGroup_ = false;
  char parameterised_ = 0;
  char group_ = 0;
  Token error_;
};

// Whether a command carries data bytes: every W, and ESC*b#V (plane rows) and
// ESC&p#X (transparent data).
bool CarriesData(char parameterised, char group, char terminator);

}  // namespace pclstream
