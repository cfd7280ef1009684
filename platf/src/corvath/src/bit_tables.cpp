#include "bit_tables.h"

namespace {

constexpr std::array<uint8_t, 256> MakeReversal() {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned k = 0; k < 8; ++k)
      if (v & (1u << k)) r |= 0x80u >> k;
    t[v] = uint8_t(r);
  }
  return t;
}

constexpr std::array<uint16_t, 256> MakeDoubling() {
  std::array<uint16_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned d = 0;
    for (unsigned k = 0; k < 8; ++k)
      if (v & (1u << k)) d |= 3u << (2 * k);
    t[v] = uint16_t(d);
  }
  return t;
}

constexpr std::array<uint8_t, 256> kReversal = MakeReversal();
constexpr std::array<uint16_t, 256> kDoubling = MakeDoubling();

}  // namespace

const std::array<uint8_t, 256>& BitReversalTable() { return kReversal; }
const std::array<uint16_t, 256>& BitDoublingTable() { return kDoubling; }
