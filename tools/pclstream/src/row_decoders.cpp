/*
 * Decompresses one plane of a raster row into a caller's buffer, by one of three methods. PackBits
 * writes from the left edge without gaps, while the two delta methods write over the previous row
 * and leave skipped bytes as they were. Each reports in *extent the end of what it wrote, and
 * checks its input and the row's bounds before a copy or fill. An error can leave the row partly
 * changed.
 */
#include "pclstream/row_decoders.h"

#include <algorithm>
#include <cstring>

namespace pclstream {
namespace {

// Reads compressed bytes; running past the end is a corrupt row.
struct Reader {
  std::span<const uint8_t> data;
  size_t pos = 0;

  bool more() const { return pos < data.size(); }
  bool Byte(uint8_t* b) {
    if (pos >= data.size()) return false;
    *b = data[pos++];
    return true;
  }
  // Extension bytes: each 255 means another byte follows.
  bool Extension(size_t* value) {
    // Adds to the value already read: a field of 31 followed by 255 and 4 gives 290. A following 0
    // is needed to end a chain exactly on 255.
    uint8_t b;
    do {
      if (!Byte(&b)) return false;
      *value += b;
    } while (b == 255);
    return true;
  }
};

// Bounds of a replacement of `count` bytes at `at`.
bool Fits(std::span<uint8_t> row, size_t at, size_t count) {
  // Subtracting after the first test avoids the overflow that at + count could have.
  return at <= row.size() && count <= row.size() - at;
}

}  // namespace

StreamError DecodePackBitsRow(std::span<const uint8_t> data, std::span<uint8_t> row, size_t* extent) {
  Reader in{data};
  size_t at = 0;
  *extent = 0;
  while (in.more()) {
    uint8_t h;
    in.Byte(&h);
    // 0x02 copies the next 3 bytes, 0xFE repeats the next byte 257 - 254 = 3 times, and 0x80 does
    // nothing.
    if (h < 0x80) {
      const size_t count = size_t{h} + 1;
      if (count > data.size() - in.pos) return StreamError::kCorruptRow;
      if (!Fits(row, at, count)) return StreamError::kRowTooWide;
      std::memcpy(row.data() + at, data.data() + in.pos, count);
      in.pos += count;
      at += count;
    } else if (h > 0x80) {
      const size_t count = 257 - size_t{h};
      uint8_t b;
      if (!in.Byte(&b)) return StreamError::kCorruptRow;
      if (!Fits(row, at, count)) return StreamError::kRowTooWide;
      std::memset(row.data() + at, b, count);
      at += count;
    }
    *extent = at;
  }
  return StreamError::kNone;
}

// Empty data writes nothing and succeeds, so the row repeats the one before.
StreamError DecodeDeltaRow(std::span<const uint8_t> data, std::span<uint8_t> row, size_t* extent) {
  Reader in{data};
  size_t at = 0;
  *extent = 0;
  while (in.more()) {
    uint8_t command;
    in.Byte(&command);
    // The top three bits hold the count less one and the low five the offset: 0x45 skips 5 bytes
    // and replaces 3.
    const size_t count = static_cast<size_t>(command >> 5) + 1;
    size_t offset = command & 0x1F;
    if (offset == 31 && !in.Extension(&offset)) return StreamError::kCorruptRow;
    if (count > data.size() - in.pos) return StreamError::kCorruptRow;
    // Offsets count from the end of the previous replacement, not from the row's start.
    at += offset;
    if (!Fits(row, at, count)) return StreamError::kRowTooWide;
    std::memcpy(row.data() + at, data.data() + in.pos, count);
    in.pos += count;
    at += count;
    *extent = std::max(*extent, at);
  }
  return StreamError::kNone;
}

StreamError DecodeReplacementDeltaRow(std::span<const uint8_t> data, std::span<uint8_t> row,
                                      size_t* extent) {
  Reader in{data};
  size_t at = 0;
  *extent = 0;
  while (in.more()) {
    uint8_t command;
    in.Byte(&command);
    const bool run = (command & 0x80) != 0;
    // The high bit selects a run of one byte or literal bytes, and the field widths differ. 0x13
    // skips 2 bytes and copies 4; 0x8A skips none and repeats a byte 12 times.
    size_t offset = run ? (command >> 5) & 0x03 : (command >> 3) & 0x0F;
    const size_t offsetMax = run ? 3 : 15;
    const size_t countField = run ? command & 0x1F : command & 0x07;
    const size_t countMax = run ? 31 : 7;
    size_t count = countField + (run ? 2 : 1);
    // When both fields are full, the offset's extension bytes come before the count's, so these
    // two reads must keep their order.
    if (offset == offsetMax && !in.Extension(&offset)) return StreamError::kCorruptRow;
    // The test uses the raw field, as count already includes its bias: a run field of 31 starts at
    // 33, and an extension byte of 10 makes 43.
    if (countField == countMax && !in.Extension(&count)) return StreamError::kCorruptRow;
    at += offset;
    if (run) {
      uint8_t b;
      if (!in.Byte(&b)) return StreamError::kCorruptRow;
      if (!Fits(row, at, count)) return StreamError::kRowTooWide;
      std::memset(row.data() + at, b, count);
    } else {
      if (count > data.size() - in.pos) return StreamError::kCorruptRow;
      if (!Fits(row, at, count)) return StreamError::kRowTooWide;
      std::memcpy(row.data() + at, data.data() + in.pos, count);
      in.pos += count;
    }
    at += count;
    *extent = std::max(*extent, at);
  }
  return StreamError::kNone;
}

}  // namespace pclstream
