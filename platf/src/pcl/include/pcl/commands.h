// Byte builders of printer commands: parameterised escapes with decimal
// values, and the raster configurations (the short form by escape entry and
// the full ESC*g#W form).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcl/results.h"

namespace pcl {

// A small command under construction; never grows past its capacity
// (bytes beyond it are dropped and overflowed() tells).
class CommandBuffer {
 public:
  static constexpr size_t kCapacity = 64;

  void Byte(uint8_t b);
  void Text(const char* text);
  // Decimal digits, with a minus sign when negative; sign '+' forces a plus.
  void Number(int32_t value, bool plus = false);
  void Clear() { size_ = 0; overflow_ = false; }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool overflowed() const { return overflow_; }

 private:
  uint8_t bytes_[kCapacity] = {};
  size_t size_ = 0;
  bool overflow_ = false;
};

// ESC, the prefix characters (as "*p"), the value and the terminator.
void Parameterised(CommandBuffer& out, const char* prefix, int32_t value, char terminator, bool plus = false);

struct RasterComponentFormat {
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  uint32_t depth = 0;  // 1, 2, 16, 32, 64, 128
};

// The renderer's 50-byte graphics-mode record: a count and six components.
struct RasterFormat {
  uint16_t count = 0;
  RasterComponentFormat components[6];
};

inline constexpr size_t kRasterFormatBytes = 50;

// Reads and writes the record in its in-memory form (packed to 2, native
// little-endian fields).
RasterFormat ReadRasterFormat(const void* record);
void WriteRasterFormat(const RasterFormat& format, uint8_t (&out)[kRasterFormatBytes]);
bool SameRasterFormat(const RasterFormat& a, const RasterFormat& b);

// Printer levels of a depth code: 1 → 2, 16 → 3, 32 → 4, 128 → 8, else 2.
uint16_t LevelsOf(uint32_t depth);

// The short configuration's escape entry: 9 (count 1, black depth 1), 10
// (count 3, colour depth 1), 11 (count 4, colour depth 1), else -1203.
int32_t ShortConfigurationEntry(const RasterFormat& format);

// The full configuration ESC*g#W into out (cleared first). format1 selects the
// black-last form (counts 1 and 4 only); doubleColourX doubles the colour
// components' x resolution. 0, with nothing written for count 1 at black depth
// 2 in format 2; -1203 for any other unsupported form.
int32_t BuildFullConfiguration(const RasterFormat& format, bool format1, bool doubleColourX, CommandBuffer& out);

}  // namespace pcl
