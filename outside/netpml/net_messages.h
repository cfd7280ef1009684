// The network printer's messages as netpml reads them: replies to its
// requests and trap reports, each a PML message whose items are checked
// against its length, and values handed to callers. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nt/base.h>

namespace netpml {

// Results, as the parallel-port client names them.
inline constexpr LONG kOk = 1;
inline constexpr LONG kNothing = 0;
inline constexpr LONG kBadArgument = -3;
inline constexpr LONG kNoPrinter = -4;
inline constexpr LONG kNoObject = -6;
inline constexpr LONG kTooSmall = -7;
inline constexpr LONG kBadReply = -9;
inline constexpr LONG kLinkLost = -10;
inline constexpr LONG kFailed = -11;
inline constexpr LONG kBusy = -12;
inline constexpr LONG kOtherStatus = -13;

inline constexpr uint8_t kGetRequest = 0x00, kEnableTrap = 0x05, kDisableTrap = 0x06, kTrapReport = 0x07;
inline constexpr uint8_t kReplyBit = 0x80;

struct Value {
  uint8_t type = 0;
  std::string bytes;  // wire form: numbers big-endian
};

// The request for the object item (header and identifier) given.
std::string Request(uint8_t command, const uint8_t* item, size_t itemLength);
// A reply to command: kOk with its value, the status's result, or kBadReply.
LONG ParseReply(std::string_view message, uint8_t command, Value* value);
// A trap report: its identifier and value; false when it is none or malformed.
bool ParseTrap(std::string_view message, std::string* id, Value* value);
// The table row whose object the identifier names, or -1.
int RowOf(std::string_view id);
// A value as callers take it: numbers in host order in 4 bytes, texts and
// binary values as they came. The count handed over, or a negative result.
LONG PutValue(const Value& v, BYTE* out, WORD size);

}  // namespace netpml
