// The network printer's messages, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <pml_row_objects.h>

#include "net_messages.h"

namespace {

using namespace netpml;
using namespace std::string_literals;

// A request is the command byte followed by the row's item as stored: header 0x00 0x05, meaning
// type 0 and five bytes, then the identifier 1.4.1.2.1. The s suffix keeps the zero bytes, at
// which a plain literal would end.
TEST(NetMessages, RequestsCarryTheRowsItem) {
  const PMLRowObject& status = kPMLRowObjects[10];
  EXPECT_EQ(Request(kGetRequest, status.item, status.itemLength), "\x00\x00\x05\x01\x04\x01\x02\x01"s);
  EXPECT_EQ(Request(kEnableTrap, status.item, status.itemLength), "\x05\x00\x05\x01\x04\x01\x02\x01"s);
}

TEST(NetMessages, Replies) {
  // message, command, result, value type, value bytes
  const struct {
    std::string message;
    uint8_t command;
    LONG result;
    // Compared only when the result is kOk. The row with the cut value leaves type 8 behind,
    // because the item's header is read before its length is found too long.
    uint8_t type;
    std::string bytes;
  } rows[] = {
      {"\x80\x00\x00\x05\x01\x04\x01\x02\x01\x20\x02\x40\x01"s, kGetRequest, kOk, 8, "\x40\x01"s},
      {"\x85\x00\x00\x05\x01\x04\x01\x02\x01\x20\x00"s, kEnableTrap, kOk, 8, ""},
      {"\x80\x00\x00\x05\x01\x04\x01\x02\x01\x10\x03KC!"s, kGetRequest, kOk, 4, "KC!"},
      {"\x80\x83\x00\x05\x01\x04\x01\x02\x01\x10\x00"s, kGetRequest, kNoObject, 0, ""},
      {"\x80\x87\x00\x05\x01\x04\x01\x02\x01\x10\x00"s, kGetRequest, kBusy, 0, ""},
      {"\x80\x81\x00\x00\x10\x00"s, kGetRequest, kOtherStatus, 0, ""},
      {"\x85\x00\x00\x05\x01\x04\x01\x02\x01\x20\x00"s, kGetRequest, kBadReply, 0, ""},  // another command's
      {"\x80\x00\x00\x05\x01\x04\x01"s, kGetRequest, kBadReply, 0, ""},                 // item cut
      {"\x80\x00\x00\x05\x01\x04\x01\x02\x01\x20\x03\x01"s, kGetRequest, kBadReply, 0, ""},  // value cut
      {"\x80\x00\x04\x01\x01\x20\x01\x01"s, kGetRequest, kBadReply, 0, ""},  // identifier not of type 0
      {"\x80"s, kGetRequest, kBadReply, 0, ""},
      {"", kGetRequest, kBadReply, 0, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.message));
    Value v;
    EXPECT_EQ(ParseReply(r.message, r.command, &v), r.result);
    if (r.result == kOk) {
      EXPECT_EQ(v.type, r.type);
      EXPECT_EQ(v.bytes, r.bytes);
    }
  }
}

// A trap report has no status byte, so its identifier item starts right after the command.
TEST(NetMessages, TrapReports) {
  std::string id;
  Value v;
  ASSERT_TRUE(ParseTrap("\x07\x00\x05\x01\x04\x01\x02\x01\x20\x01\x01"s, &id, &v));
  EXPECT_EQ(id, "\x01\x04\x01\x02\x01"s);
  EXPECT_EQ(RowOf(id), 10);
  EXPECT_EQ(v.type, 8);
  EXPECT_EQ(v.bytes, "\x01"s);
  // 0x87 is the trap command with the reply bit set, which is not a report.
  EXPECT_FALSE(ParseTrap("\x87\x00\x05\x01\x04\x01\x02\x01\x20\x01\x01"s, &id, &v));
  // The header promises five identifier bytes and three follow.
  EXPECT_FALSE(ParseTrap("\x07\x00\x05\x01\x04\x01"s, &id, &v));
  EXPECT_FALSE(ParseTrap(""s, &id, &v));
  EXPECT_EQ(RowOf("\x01\x09\x09"s), -1);
  EXPECT_EQ(RowOf(""s), -1);
  EXPECT_EQ(RowOf("\x01\x04\x01\x05\x03\x02\x03"s), 37);
}

TEST(NetMessages, ValuesAsCallersTakeThem) {
  BYTE out[8] = {};
  EXPECT_EQ(PutValue({8, "\x40\x01"s}, out, 8), 4);
  uint32_t n = 0;
  std::memcpy(&n, out, 4);
  EXPECT_EQ(n, 0x4001u);
  // A number without bytes still fills four; n held 0x4001 before, so the zero must come from this
  // call.
  EXPECT_EQ(PutValue({2, ""}, out, 8), 4);
  std::memcpy(&n, out, 4);
  EXPECT_EQ(n, 0u);
  // Five bytes do not fit the 32-bit result and are refused rather than cut.
  EXPECT_EQ(PutValue({1, "\x01\x02\x03\x04\x05"s}, out, 8), kBadReply);
  // Even a one-byte number needs room for four.
  EXPECT_EQ(PutValue({1, "\x01"s}, out, 3), kTooSmall);
  // Type 4 is copied untouched, including its two leading non-text bytes.
  EXPECT_EQ(PutValue({4, "\x01\x15KC"s}, out, 8), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "\x01\x15KC"s);
  // Nine bytes into eight: a text that does not fit is refused whole, not truncated.
  EXPECT_EQ(PutValue({4, "123456789"s}, out, 8), kTooSmall);
}

}  // namespace
