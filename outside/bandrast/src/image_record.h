// One strip of an image in a render list. An image is recorded once, as
// given (or, for run-length rows, decoded to one byte per pixel), in strips
// of source rows (columns on a rotated page) that each carry what their part
// of the destination needs: the mapping, the colour table, the operation,
// the brush and the pixels. Bands resample their strips at playback, so the
// list never holds the image at the plane's resolution.
//
// Bytes, little-endian: the record prefix (u16 kind 2, u16 flags, u32
// length, i16 first line, i16 end line); u8 operation, u8 bits per pixel
// (1, 4, 8 or 24), u8 nearest-palette flag, u8 resolution synthesis; per axis
// x then y: i32 destination start, end, source start, end, valid start, end,
// u8 mirrored; 4 x i16 the destination box of the strip; u32 text colour,
// u32 background; the brush; u16 table entries, the 4-byte entries (blue,
// green, red, unused); i32 first column, i32 first row, u32 columns, u32
// rows, u32 bytes per row, the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "image_scale.h"
#include "shape_record.h"

namespace bandrast {

inline constexpr uint16_t kImageKind = 2;

struct ImageRecord {
  int16_t firstLine = 0;
  int16_t endLine = 0;
  uint8_t rop3 = 0xCC;
  uint8_t bitCount = 24;
  // The table is the page palette: 24-bit pixels take its nearest entry.
  uint8_t nearestPalette = 0;
  uint8_t resSyn = 0;
  Axis x, y;
  Box box;
  uint32_t textColour = 0;
  uint32_t background = 0xFFFFFF;
  BrushData brush;
  uint16_t colours = 0;
  const uint8_t* table = nullptr;
  int32_t column0 = 0, row0 = 0;  // source pixel of the first stored one
  uint32_t columns = 0, rows = 0, rowBytes = 0;
  const uint8_t* pixels = nullptr;
};

size_t ImageRecordSize(const ImageRecord& record);
// Writes the record; without pixels it stops where the rows go, for the
// caller to copy them. Answers the bytes written.
size_t EncodeImageRecord(const ImageRecord& record, uint8_t* out);
// False for a malformed record; the pointers point into the bytes.
bool DecodeImageRecord(const uint8_t* data, size_t available, ImageRecord* out, uint32_t* length);

// The kind of the record at data, 0 when fewer than its prefix remain.
uint16_t RecordKind(const uint8_t* data, size_t available);

}  // namespace bandrast
