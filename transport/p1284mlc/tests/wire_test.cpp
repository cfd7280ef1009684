/*
 * Pins the MLC wire format to literal bytes, so that a change in a builder or parser shows up as a
 * failed comparison. The tests share no state: one covers command packets, one the packet header
 * read and written back, one the reply lengths, and the last the search of a device ID string for
 * a command set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mlc_device_id_parse.h"
#include "mlc_wire.h"

namespace {

using namespace mlc::wire;

std::vector<uint8_t> Bytes(const Command& c) { return std::vector<uint8_t>(c.bytes, c.bytes + c.size); }

// Each expected packet starts with a six-byte header whose big-endian length counts the whole
// packet: open has five command bytes, so 6 + 5 = 11. Replies set the top bit of the command, as
// 0x09 gives 0x89 for the unsupported one.
TEST(Wire, EveryCommandByteForByte) {
  struct Case {
    const char* name;
    Command command;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"init", Init(3), {0, 0, 0, 8, 0, 0, 0x00, 3}},
      {"open", OpenChannel(0x82, 0x01, 0x0102), {0, 0, 0, 11, 0, 0, 0x01, 0x82, 0x01, 0x01, 0x02}},
      {"close", CloseChannel(0x80, 0x11), {0, 0, 0, 9, 0, 0, 0x02, 0x80, 0x11}},
      {"credit", Credit(0x80, 0x02, 0xFFFF), {0, 0, 0, 11, 0, 0, 0x03, 0x80, 0x02, 0xFF, 0xFF}},
      {"credit request", CreditRequest(0x81, 0x02, 0xFFFF), {0, 0, 0, 11, 0, 0, 0x04, 0x81, 0x02, 0xFF, 0xFF}},
      {"config socket", ConfigSocket(0x02, 1032, 1030, 255), {0, 0, 0, 13, 0, 0, 0x07, 0x02, 0x04, 0x08, 0x04, 0x06, 0xFF}},
      {"exit", Exit(), {0, 0, 0, 7, 0, 0, 0x08}},
      {"error", Error(6), {0, 0, 0, 8, 0, 0, 0x7F, 6}},
      {"credit reply", CreditReply(3), {0, 0, 0, 8, 0, 0, 0x83, 3}},
      {"credit request reply", CreditRequestReply(), {0, 0, 0, 10, 0, 0, 0x84, 0, 0, 0}},
      {"debit reply", DebitReply(0, 0x0203), {0, 0, 0, 10, 0, 0, 0x86, 0, 0x02, 0x03}},
      {"unsupported", UnsupportedReply(0x09), {0, 0, 0, 8, 0, 0, 0x89, 0xFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.command), c.bytes) << c.name;
}

TEST(Wire, HeadersBothWays) {
  // The fields hold different values, so a swapped pair or a reversed length (0x0604) would fail.
  const uint8_t bytes[] = {0x81, 0x02, 0x04, 0x06, 0x01, 0x00};
  const Header h = ReadHeader(bytes);
  EXPECT_EQ(h.hostSocket, 0x81);
  EXPECT_EQ(h.periSocket, 0x02);
  EXPECT_EQ(h.length, 0x0406);
  EXPECT_EQ(h.credit, 1);
  EXPECT_EQ(h.control, 0);
  uint8_t out[6] = {};
  WriteHeader(out, h);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(bytes, bytes + 6));
}

TEST(Wire, ReplyLengths) {
  const std::pair<uint8_t, int> cases[] = {{0x80, 9},  {0x81, 10}, {0x82, 8},  {0x83, 8},  {0x84, 10},
                                           {0x87, 13}, {0x88, 0},  {0x85, -1}, {0x86, -1}, {0x8F, -1}};
  // The cast prints the reply as a number; a uint8_t would print as a character.
  for (auto [reply, length] : cases) EXPECT_EQ(ReplyLength(reply), length) << int(reply);
}

TEST(DeviceIdParse, TheFirstMatchingKeyDecides) {
  struct Case {
    const char* id;
    int found;
  } cases[] = {
      {"MFG:Brevant;CMD:PCL,MLC;MDL:Colour;", 1},
      {"COMMAND SET:MLC;", 1},
      {"MFG:Brevant;CMD:PCL;", 0},
      {"CMD:MLCX;", 0},
      {"CMD:PCL;COMMAND SET:MLC;", 0},  // the first matching key ends the parse
      {"MFG:Brevant;CMD:PCL,MLC", 1},   // the last field may lack its semicolon
      {"MFG:Brevant;CMD:", 0},
      {"MFG;CMD:MLC;", 0},              // "MFG;CMD" is one key
      {"::CMD:MLC;", 1},
      {"CMD:,,MLC,;", 1},
      {"cmd:MLC;", 0},                  // exact comparisons
      {"", 0},
  };
  for (const Case& c : cases) {
    const std::string text = c.id;
    EXPECT_EQ(mlc::ParseIDString(text.c_str(), text.size(), "COMMAND SET", "CMD", "MLC"), c.found) << c.id;
  }
  // Only length bytes count.
  const std::string id = "CMD:MLC;";
  // Six bytes end at "CMD:ML", which is no match; seven take in the whole value without its
  // semicolon.
  EXPECT_EQ(mlc::ParseIDString(id.c_str(), 6, "COMMAND SET", "CMD", "MLC"), 0);
  EXPECT_EQ(mlc::ParseIDString(id.c_str(), 7, "COMMAND SET", "CMD", "MLC"), 1);
}

}  // namespace
