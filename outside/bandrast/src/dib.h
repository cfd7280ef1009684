// The device-independent bitmaps RBStretchDIBits takes: the 40-byte
// information header (or a longer one), followed by the colour table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bandrast {

inline constexpr uint32_t kDibRgb = 0;
inline constexpr uint32_t kDibRle8 = 1;
inline constexpr uint32_t kDibRle4 = 2;
inline constexpr int32_t kMaxDibSide = 65535;

struct DibInfo {
  int32_t width = 0;
  int32_t height = 0;     // rows, always positive
  bool topDown = false;   // rows stored first-to-last from the top
  uint16_t bitCount = 0;  // 1, 4, 8 or 24
  uint32_t compression = kDibRgb;
  uint32_t sizeImage = 0;
  uint32_t stride = 0;    // bytes per stored row, a multiple of 4
  uint32_t colours = 0;   // entries of the table (none for 24 bits)
  const uint8_t* table = nullptr;  // 4-byte entries: blue, green, red, unused
};

// Reads and checks a header; false for one the engine cannot draw.
bool ReadDibInfo(const void* bitmapInfo, DibInfo* out);

// Bytes the uncompressed rows take.
uint64_t DibRowBytes(const DibInfo& dib);

}  // namespace bandrast
