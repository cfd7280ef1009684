// A text call of a render list, in the plane's pixels: the opaque box, the
// colours, the clip, the font file and size, and every glyph by its index
// and origin, laid out when recorded so playback needs no font metrics.
//
// Bytes, little-endian: u16 kind (3), u16 0, u32 record length, i16 first
// line, i16 end line; u8 opaque, 4 x i16 opaque box (half-open); u32
// foreground, u32 background; u8 clip present, 4 x i16 clip; u32 x size,
// u32 y size (1/64 pixel), i32 escapement (tenths of a degree); u16 face
// index, u16 path length, the font file's path (UTF-8); u32 glyph count,
// per glyph u32 glyph index, i32 x, i32 y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bandrast.h"

namespace bandrast {

inline constexpr uint16_t kTextKind = 3;

struct PlacedGlyph {
  uint32_t index = 0;
  int32_t x = 0;
  int32_t y = 0;
};

struct TextRecord {
  int16_t firstLine = 0;
  int16_t endLine = 0;
  bool opaque = false;
  QZRECT box{};
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool hasClip = false;
  QZRECT clip{};
  uint32_t sizeX64 = 0;
  uint32_t sizeY64 = 0;
  int32_t escapement = 0;
  uint16_t faceIndex = 0;
  uint16_t pathLength = 0;
  const uint8_t* path = nullptr;
  uint32_t glyphCount = 0;
  const uint8_t* glyphs = nullptr;  // glyphCount x 12 bytes

  PlacedGlyph Glyph(size_t i) const;
};

size_t TextRecordSize(const TextRecord& record);
// Writes the record with the given glyphs (record.glyphs is not read).
size_t EncodeTextRecord(const TextRecord& record, const std::vector<PlacedGlyph>& glyphs, uint8_t* out);
// False for a malformed record; the pointers point into the bytes.
bool DecodeTextRecord(const uint8_t* data, size_t available, TextRecord* out, uint32_t* length);

}  // namespace bandrast
