// MLC packets on the wire: a 6-byte header (host socket, peripheral
// socket, big-endian length of the whole packet, credit, control) and the
// payload. The command channel is sockets 0/0; its payload is a command
// byte and its parameters, a reply carrying the command byte with bit 7 set
// and a result byte. Bytes are built and taken apart here, never overlaid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mlc::wire {

constexpr size_t kHeaderSize = 6;
constexpr size_t kMaxCommandPayload = 64;
constexpr uint8_t kReplyBit = 0x80;
constexpr uint8_t kUnsupportedResult = 0xFF;

struct Header {
  uint8_t hostSocket;
  uint8_t periSocket;
  uint16_t length;  // whole packet, header included
  uint8_t credit;
  uint8_t control;
};

Header ReadHeader(const uint8_t* bytes);
void WriteHeader(uint8_t* out, const Header& header);

// One command-channel packet, header included.
struct Command {
  uint8_t bytes[16];
  uint8_t size;
};

Command Init(uint8_t revision);
Command OpenChannel(uint8_t hostSocket, uint8_t periSocket, uint16_t credit);
Command CloseChannel(uint8_t hostSocket, uint8_t periSocket);
Command Credit(uint8_t hostSocket, uint8_t periSocket, uint16_t credit);
Command CreditRequest(uint8_t hostSocket, uint8_t periSocket, uint16_t asked);
// Sizes count the 6 header bytes.
Command ConfigSocket(uint8_t periSocket, uint16_t hostToPeri, uint16_t periToHost, uint8_t statusLevel);
Command Exit();
Command Error(uint8_t code);
// The host's answers to the printer's commands.
Command CreditReply(uint8_t result);
Command CreditRequestReply();
Command DebitReply(uint8_t result, uint16_t creditsGivenUp);
Command UnsupportedReply(uint8_t command);

// The whole length a reply to the command must have; 0 for a reply whose
// length is not looked at (exit), -1 for a byte that is no awaited reply.
int ReplyLength(uint8_t replyByte);

uint16_t Big16(const uint8_t* bytes);

}  // namespace mlc::wire
