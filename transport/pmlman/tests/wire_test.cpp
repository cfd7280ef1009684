/*
 * Checks the PML wire helpers on fixed byte sequences, with no printer or process involved. The
 * groundwork is the two-byte item header; values are then converted in both directions, and whole
 * replies, traps and requests are parsed or built from such items. Most tests walk a table of
 * cases and compare the result code first, looking at output bytes only when the result is not
 * negative.
 */
#include <gtest/gtest.h>

#include <vector>

#include <pmlman/pml_codes.h>

#include "pml_wire.h"

namespace {

using Bytes = std::vector<BYTE>;
using namespace pml;

// The type takes the upper six bits and the length the lower ten, high byte first. Type 4 with
// length 300 (0x12C) gives 4 << 2 | 1 = 0x11 and then 0x2C; type 63 with length 1023 fills both
// bytes. The same header must decode to the values it was made from.
TEST(Wire, ItemHeaders) {
  struct Case {
    BYTE type;
    WORD length;
    BYTE first, second;
  } cases[] = {
      {0, 5, 0x00, 0x05},  {1, 0, 0x04, 0x00},     {2, 1, 0x08, 0x01},
      {4, 300, 0x11, 0x2C}, {63, 1023, 0xFF, 0xFF}, {6, 256, 0x19, 0x00},
  };
  for (const Case& c : cases) {
    BYTE h[2];
    MakePMLHeader(c.type, c.length, h);
    EXPECT_EQ(h[0], c.first) << int(c.type) << " " << c.length;
    EXPECT_EQ(h[1], c.second);
    EXPECT_EQ(wExtractType(h), c.type);
    EXPECT_EQ(wExtractLength(h), c.length);
  }
}

TEST(Wire, HashRotatesLeftByThreeAndMixesEachByte) {
  // A single byte 0x01 hashes to itself; rotated by three it becomes 0x08, and mixing in 0x02
  // gives 0x0A.
  const BYTE two[] = {0x01, 0x02};
  EXPECT_EQ(bHashObjName(two, 2), 0x0A);
  const BYTE one[] = {0x01};
  EXPECT_EQ(bHashObjName(one, 1), 0x01);
  // 0x0A rotated is 0x50; the top bits come round: 0xE0 rotated is 0x07.
  const BYTE three[] = {0x01, 0x02, 0x00};
  EXPECT_EQ(bHashObjName(three, 3), 0x50);
  const BYTE high[] = {0xE0, 0x00};
  EXPECT_EQ(bHashObjName(high, 2), 0x07);
}

// Statuses below 0x80 count as success, 0x80 to 0x88 have a result of their own, and the cases
// from 0x89 up share -9.
TEST(Wire, ErrorStatusesMapToResults) {
  const std::pair<BYTE, LONG> cases[] = {
      {0x00, PML_SUCCESS}, {0x7F, PML_SUCCESS}, {0x80, -14}, {0x81, -15}, {0x82, -16}, {0x83, -6},
      {0x84, -13},         {0x85, -17},         {0x86, -18}, {0x87, -12}, {0x88, -19}, {0x89, -9},
      {0x8A, -9},          {0xFF, -9},
  };
  for (auto [status, result] : cases) EXPECT_EQ(StatusResult(status), result) << int(status);
}

// Numbers go out most significant byte first in the fewest bytes that keep their value, so zero
// takes no bytes. Type 2 is signed: 128 needs a leading 00 to stay positive, while type 1 sends it
// as 80 alone. Type 4 is copied as it stands, zero bytes included. A number of no bytes or of more
// than four is refused, yet an empty type 5 value is valid.
TEST(Wire, ValuesToTheWire) {
  struct Case {
    BYTE type;
    Bytes value;  // the caller's, least significant first
    Bytes wire;
    LONG result;
  } cases[] = {
      {1, {0, 0, 0, 0}, {}, 0},
      {2, {0, 0, 0, 0}, {}, 0},
      {2, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF}, 1},
      {2, {0x80, 0, 0, 0}, {0x00, 0x80}, 2},
      {1, {0x80, 0, 0, 0}, {0x80}, 1},
      {8, {0x80, 0}, {0x80}, 1},
      {2, {0x80, 0xFF, 0xFF, 0xFF}, {0x80}, 1},        // -128
      {2, {0x7F, 0xFF, 0xFF, 0xFF}, {0xFF, 0x7F}, 2},  // -129
      {2, {0x34, 0x12}, {0x12, 0x34}, 2},
      {1, {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}, 4},
      {2, {0xFF}, {0xFF}, 1},
      {4, {'a', 0, 'b'}, {'a', 0, 'b'}, 3},
      {5, {}, {}, 0},
      {1, {1, 2, 3, 4, 5}, {}, PML_BAD_ARGUMENT},
      {1, {}, {}, PML_BAD_ARGUMENT},
      {7, {1}, {}, PML_BAD_ARGUMENT},  // never sent
      {3, {1}, {}, PML_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    BYTE out[8] = {};
    const LONG r = iGetClientsValue(c.type, c.value.data(), int(c.value.size()), out, sizeof out);
    EXPECT_EQ(r, c.result) << int(c.type);
    // An error result is negative and would make an invalid range of out + r.
    if (r >= 0) {
      EXPECT_EQ(Bytes(out, out + r), c.wire) << int(c.type);
    }
  }
}

TEST(Wire, AWireValueNeedsRoom) {
  const BYTE value[] = {0x80, 0, 0, 0};
  BYTE out[2];
  EXPECT_EQ(iGetClientsValue(2, value, 4, out, 1), PML_FAILED);  // 00 80
  EXPECT_EQ(iGetClientsValue(2, value, 4, out, 2), 2);
  EXPECT_EQ(iGetClientsValue(4, value, 4, out, 2), PML_FAILED);
  std::vector<BYTE> big(1024), room(1024);
  // 1023 is the largest length that ten header bits hold, so 1024 bytes are refused as an argument
  // even though the room would suffice.
  EXPECT_EQ(iGetClientsValue(4, big.data(), 1024, room.data(), 1024), PML_BAD_ARGUMENT);
  EXPECT_EQ(iGetClientsValue(4, big.data(), 1023, room.data(), 1024), 1023);
}

// Numbers come back least significant byte first, widened to the caller's size but to four bytes
// at most, and the result is that width, not the wire length. FF 38 is -200 as type 2 and fills up
// with FF; as type 1 or 7 it fills up with 00. Types 4 and 5 keep their bytes and length.
TEST(Wire, ValuesFromTheWire) {
  struct Case {
    BYTE type;
    Bytes wire;
    int size;
    Bytes out;
    LONG result;
  } cases[] = {
      {2, {0xFF, 0x38}, 4, {0x38, 0xFF, 0xFF, 0xFF}, 4},
      {1, {0xFF, 0x38}, 4, {0x38, 0xFF, 0x00, 0x00}, 4},
      {7, {0xFF, 0x38}, 4, {0x38, 0xFF, 0x00, 0x00}, 4},
      {2, {0x7F}, 2, {0x7F, 0x00}, 2},
      {2, {0x80}, 8, {0x80, 0xFF, 0xFF, 0xFF}, 4},  // never past 4 bytes
      {1, {}, 4, {0, 0, 0, 0}, 4},
      {8, {0x01, 0x02}, 1, {}, PML_BUFFER_TOO_SMALL},
      {1, {1, 2, 3, 4, 5}, 8, {}, PML_FAILED},
      {4, {'h', 'i'}, 8, {'h', 'i'}, 2},
      {5, {1, 2, 3}, 2, {}, PML_BUFFER_TOO_SMALL},
      {0, {1}, 4, {}, PML_BAD_ARGUMENT},
      {6, {1}, 4, {}, PML_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    BYTE out[8] = {};
    const LONG r = iPutClientsValue(c.type, c.wire.data(), int(c.wire.size()), out, c.size);
    EXPECT_EQ(r, c.result) << int(c.type) << " size " << c.size;
    if (r >= 0) {
      EXPECT_EQ(Bytes(out, out + r), c.out);
    }
  }
}

// A reply is a command of at least 0x80, a status, an optional prefix item, the identifier item
// (type 0) and one value item that must end exactly with the message. In "prefix", 18 01 09 is a
// type 6 item of one byte to step over, 00 01 05 the identifier and 08 02 a type 2 value of two
// bytes. The value keeps its wire order.
TEST(Wire, Replies) {
  struct Case {
    const char* what;
    Bytes reply;
    LONG result;
    BYTE type;
    Bytes value;
  } cases[] = {
      {"plain", {0x80, 0x00, 0x00, 0x02, 0x01, 0x02, 0x04, 0x01, 0x2A}, 1, 1, {0x2A}},
      {"prefix", {0x80, 0x00, 0x18, 0x01, 0x09, 0x00, 0x01, 0x05, 0x08, 0x02, 0xFF, 0x38}, 2, 2, {0xFF, 0x38}},
      {"empty value", {0x84, 0x00, 0x00, 0x02, 0x01, 0x02, 0x04, 0x00}, 0, 1, {}},
      {"six bytes", {0x80, 0x00, 0x00, 0x01, 0x01, 0x04}, PML_BAD_REPLY, 0, {}},
      {"command below 0x80", {0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x04, 0x00}, PML_BAD_REPLY, 0, {}},
      {"value ends early", {0x80, 0x00, 0x00, 0x01, 0x01, 0x04, 0x02, 0x07}, PML_BAD_REPLY, 0, {}},
      {"value ends late", {0x80, 0x00, 0x00, 0x01, 0x01, 0x04, 0x01, 0x07, 0x00}, PML_BAD_REPLY, 0, {}},
      {"no value item", {0x80, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x09}, PML_BAD_REPLY, 0, {}},
      {"identifier past the end", {0x80, 0x00, 0x00, 0x0C, 0x01, 0x02, 0x03, 0x04}, PML_BAD_REPLY, 0, {}},
      {"prefix past the end", {0x80, 0x00, 0x1B, 0xFF, 0x01, 0x02, 0x03, 0x04}, PML_BAD_REPLY, 0, {}},
      {"status 0x83", {0x80, 0x83, 0x00, 0x01, 0x01, 0x04, 0x00}, -6, 0, {}},
      {"status 0x8A", {0x80, 0x8A, 0x00, 0x01, 0x01, 0x04, 0x00}, -9, 0, {}},
  };
  for (const Case& c : cases) {
    BYTE value[16] = {};
    BYTE type = 0;
    const LONG r = ParseReply(c.reply.data(), c.reply.size(), value, sizeof value, &type);
    EXPECT_EQ(r, c.result) << c.what;
    if (r >= 0) {
      // Type and value are compared only for accepted replies; the entries of the failing cases
      // are placeholders.
      EXPECT_EQ(type, c.type) << c.what;
      EXPECT_EQ(Bytes(value, value + r), c.value) << c.what;
    }
  }
  const Bytes two = {0x80, 0x00, 0x00, 0x01, 0x01, 0x08, 0x02, 0xFF, 0x38};
  BYTE value[2];
  // The value needs two bytes of room, and a caller that does not want the type may pass null.
  EXPECT_EQ(ParseReply(two.data(), two.size(), value, 1, nullptr), PML_BUFFER_TOO_SMALL);
  EXPECT_EQ(ParseReply(two.data(), two.size(), value, 2, nullptr), 2);
}

// A trap has no status byte, so its items start right after the command. The last pair is well
// formed but must not be returned, since nothing behind a bad pair is read.
TEST(Wire, NewValuesOfATrapStopAtTheFirstBadPair) {
  const Bytes trap = {0x07,
                      0x00, 0x02, 0x01, 0x02, 0x04, 0x01, 0x05,                            // 01 02 = 5
                      0x18, 0x00,                                                          // a prefix item
                      0x00, 0x0D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x04, 0x01, 0x06,  // 13 bytes
                      0x00, 0x01, 0x09, 0x04, 0x01, 0x07};
  bool complete = true;
  const std::vector<NewValue> pairs = ParseNewValues(trap.data(), trap.size(), &complete);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_FALSE(complete);
  // Offsets count from the start of the message: command at 0, identifier header at 1, identifier
  // at 3, value header at 5, value at 7.
  EXPECT_EQ(pairs[0].id, 3u);
  EXPECT_EQ(pairs[0].idLength, 2);
  EXPECT_EQ(pairs[0].type, 1);
  EXPECT_EQ(pairs[0].value, 7u);
  EXPECT_EQ(pairs[0].valueLength, 1);
}

// Command 0x84 is followed by a status byte and 0x07 is not. An error status yields no pairs but
// still counts as complete, as does a bare command; an item that is malformed or runs past the end
// clears the flag.
TEST(Wire, NewValuesOfSetReplies) {
  struct Case {
    const char* what;
    Bytes message;
    size_t pairs;
    bool complete;
  } cases[] = {
      {"set reply", {0x84, 0x00, 0x00, 0x01, 0x09, 0x04, 0x01, 0x07}, 1, true},
      {"error status", {0x84, 0x83, 0x00, 0x01, 0x09, 0x04, 0x01, 0x07}, 0, true},
      {"two pairs", {0x07, 0x00, 0x01, 0x09, 0x04, 0x00, 0x00, 0x01, 0x0A, 0x10, 0x01, 'x'}, 2, true},
      {"value past the end", {0x07, 0x00, 0x01, 0x09, 0x04, 0x02, 0x07}, 0, false},
      {"identifier of 0 bytes", {0x07, 0x00, 0x00, 0x04, 0x00}, 0, false},
      {"not an identifier", {0x07, 0x04, 0x01, 0x09, 0x04, 0x00}, 0, false},
      {"prefix past the end", {0x07, 0x18, 0x09}, 0, false},
      {"command only", {0x07}, 0, true},
  };
  for (const Case& c : cases) {
    // Preset to the opposite of what is expected, so the case fails if the parser leaves the flag
    // unwritten.
    bool complete = !c.complete;
    EXPECT_EQ(ParseNewValues(c.message.data(), c.message.size(), &complete).size(), c.pairs) << c.what;
    EXPECT_EQ(complete, c.complete) << c.what;
  }
}

TEST(Wire, Requests) {
  const BYTE id[] = {0x01, 0x04, 0x01, 0x02, 0x14};
  BYTE out[16];
  // One command byte, the two-byte header 00 05 and five identifier bytes make 8.
  ASSERT_EQ(BuildRequest(0x05, id, 5, out), 8u);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x05, 0x00, 0x05, 0x01, 0x04, 0x01, 0x02, 0x14}));
}

}  // namespace
