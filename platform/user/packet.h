// One message on its way to a queue: a posted message, a sent message with
// its reply token, or the reply. Between processes it travels as one
// datagram in the little-endian layout of packet.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::user {

enum class PacketKind : uint8_t { Post = 1, Send = 2, Reply = 3 };

struct Packet {
  PacketKind kind = PacketKind::Post;
  uint32_t hwnd = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint32_t time = 0;
  uint32_t senderPid = 0;
  uint32_t senderTid = 0;
  uint64_t token = 0;   // sends and their replies
  int64_t result = 0;   // replies
  uint32_t error = 0;   // replies: why the message was not handled (0 handled)
  bool hasText = false; // lParam stands for `text` (WM_WININICHANGE)
  std::u16string text;
};

inline constexpr size_t kMaxPacketText = 1024;

// Messages below WM_USER whose parameters point into the sender's memory:
// they never cross processes (WM_WININICHANGE travels with its text).
bool CarriesPointer(uint32_t message);

std::vector<uint8_t> Encode(const Packet& p);
// False for a datagram that is not a whole packet.
bool Decode(const uint8_t* data, size_t size, Packet* p);

}  // namespace plat::user
