// Byte tables shared by the row loops.
#pragma once

#include <array>
#include <cstdint>

// Entry v: v with its bit order reversed.
const std::array<uint8_t, 256>& BitReversalTable();
// Entry v: v's 8 bits each doubled, most significant first (v = 0x80 gives
// 0xC000).
const std::array<uint16_t, 256>& BitDoublingTable();
