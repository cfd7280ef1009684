// One drawing call of a render list. Everything the call needs at playback
// (draw mode, pen, brush with its pattern, clip, points) is copied into the
// record, because the driver frees its objects before the page is played.
//
// Bytes, little-endian: u16 kind (1), u16 style, u32 record length,
// i16 first line, i16 end line, i16 Rop2, i16 bkMode, u32 background,
// u32 text colour; u8 pen present, u32 pen style, u32 pen colour;
// u8 brush present, u16 style, u16 hatch, u32 colour, u32 background,
// u16 pattern width, u16 pattern height, u16 row bytes, u8 planes,
// u8 bits per pixel, u32 pattern bytes, the pattern; u8 clip present,
// 4 x i16 clip; u16 point count, the points (i16 x, i16 y).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bandrast.h"
#include "realized.h"

namespace bandrast {

inline constexpr uint16_t kShapeKind = 1;
inline constexpr size_t kRecordPrefix = 12;  // kind, style, length, first line, end line

struct PenData {
  bool present = false;
  uint32_t style = 0;
  uint32_t colour = 0;
};

struct BrushData {
  bool present = false;
  uint16_t style = 0;
  uint16_t hatch = 0;
  uint32_t colour = 0;
  uint32_t background = 0;
  uint16_t patternWidth = 0;
  uint16_t patternHeight = 0;
  uint16_t rowBytes = 0;
  uint8_t planes = 0;
  uint8_t bitsPerPixel = 0;
  uint32_t patternBytes = 0;
  const uint8_t* pattern = nullptr;
};

struct ShapeRecord {
  int16_t style = 0;
  int16_t firstLine = 0;
  int16_t endLine = 0;
  int16_t rop2 = 13;
  int16_t bkMode = 1;
  uint32_t background = 0;
  uint32_t textColour = 0;
  PenData pen;
  BrushData brush;
  bool hasClip = false;
  QZRECT clip{};
  uint16_t count = 0;
  const uint8_t* points = nullptr;  // count x 4 bytes, little-endian

  QZPOINT Point(size_t i) const;
};

// Bytes the record takes.
size_t RecordSize(const ShapeRecord& record);
// Writes the record; answers its size.
size_t EncodeRecord(const ShapeRecord& record, const QZPOINT* points, uint8_t* out);
// Reads and checks one record of at most `available` bytes; the pointers
// point into the bytes. False for a malformed record.
bool DecodeRecord(const uint8_t* data, size_t available, ShapeRecord* out, uint32_t* length);

PenData PenFrom(const RealPen* pen);
BrushData BrushFrom(const RealBrush* brush);

bool IsShapeStyle(int16_t style);

}  // namespace bandrast
