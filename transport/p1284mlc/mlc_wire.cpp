/*
 * Turns link packets into bytes and back. Every packet starts with six header bytes: host socket,
 * peripheral socket, big-endian length, credit and control. The command builders put their payload
 * behind a header with both sockets zero and return it by value, ready for SendPacket. No state is
 * kept here.
 */
#include "mlc_wire.h"

#include <initializer_list>

namespace mlc::wire {
namespace {

// The size counts header and payload: Init has 2 payload bytes, so its size is 8.
Command Packet(std::initializer_list<uint8_t> payload) {
  Command c{};
  c.size = uint8_t(kHeaderSize + payload.size());
  WriteHeader(c.bytes, Header{0, 0, c.size, 0, 0});
  uint8_t* p = c.bytes + kHeaderSize;
  for (uint8_t b : payload) *p++ = b;
  return c;
}

constexpr uint8_t Hi(uint16_t v) { return uint8_t(v >> 8); }
constexpr uint8_t Lo(uint16_t v) { return uint8_t(v & 0xFF); }

}  // namespace

// The high byte comes first: 0x04 0x08 is 1032.
uint16_t Big16(const uint8_t* bytes) { return uint16_t((bytes[0] << 8) | bytes[1]); }

Header ReadHeader(const uint8_t* b) { return Header{b[0], b[1], Big16(b + 2), b[4], b[5]}; }

void WriteHeader(uint8_t* out, const Header& h) {
  out[0] = h.hostSocket;
  out[1] = h.periSocket;
  out[2] = Hi(h.length);
  out[3] = Lo(h.length);
  out[4] = h.credit;
  out[5] = h.control;
}

Command Init(uint8_t revision) { return Packet({0x00, revision}); }
Command OpenChannel(uint8_t h, uint8_t p, uint16_t credit) { return Packet({0x01, h, p, Hi(credit), Lo(credit)}); }
Command CloseChannel(uint8_t h, uint8_t p) { return Packet({0x02, h, p}); }
Command Credit(uint8_t h, uint8_t p, uint16_t credit) { return Packet({0x03, h, p, Hi(credit), Lo(credit)}); }
Command CreditRequest(uint8_t h, uint8_t p, uint16_t asked) { return Packet({0x04, h, p, Hi(asked), Lo(asked)}); }
Command ConfigSocket(uint8_t p, uint16_t htop, uint16_t ptoh, uint8_t level) {
  return Packet({0x07, p, Hi(htop), Lo(htop), Hi(ptoh), Lo(ptoh), level});
}
Command Exit() { return Packet({0x08}); }
Command Error(uint8_t code) { return Packet({0x7F, code}); }
Command CreditReply(uint8_t result) { return Packet({0x83, result}); }
Command CreditRequestReply() { return Packet({0x84, 0, 0, 0}); }
Command DebitReply(uint8_t result, uint16_t given) { return Packet({0x86, result, Hi(given), Lo(given)}); }
// The reply code is the command with its reply bit set, as 0x03 becomes 0x83.
Command UnsupportedReply(uint8_t command) { return Packet({uint8_t(command | kReplyBit), kUnsupportedResult}); }

// Lengths include the header, so 0x83 with its 2 payload bytes gives 8. An unknown reply gives -1,
// which differs from the 0 for 0x88.
int ReplyLength(uint8_t reply) {
  switch (reply) {
    case 0x80: return 9;
    case 0x81: return 10;
    case 0x82: return 8;
    case 0x83: return 8;
    case 0x84: return 10;
    case 0x87: return 13;
    case 0x88: return 0;
    default: return -1;
  }
}

}  // namespace mlc::wire
