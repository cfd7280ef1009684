// One drawing call of a render list. Everything the call needs at playback
// (draw mode, pen, brush with its pattern, clip, points) is copied into the
// record, because the driver frees its objects before the page is played.
//
// Bytes, little-endian: u16 kind (1), u16 style, u32 record length,
// i16 first line, i16 end line, i16 Rop2, i16 bkMode, u32 background,
// u32 text colour; u8 pen present, u32 pen style, u32 pen colour, u16 pen
// width x, u16 pen width y, u16 dashes, the dashes (u32 each);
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
inline constexpr uint16_t kMaxPenWidth = 4096;
inline constexpr uint16_t kMaxPenDashes = 1024;
inline constexpr uint32_t kMaxPenDash = 1u << 20;
inline constexpr size_t kRecordPrefix = 12;  // kind, style, length, first line, end line

// A null pen (style 5) is present and draws nothing; an absent pen leaves
// the drawing to the operation alone.
struct PenData {
  bool present = false;
  uint32_t style = 0;
  uint32_t colour = 0;
  // Widths and dashes in plane pixels; dashes alternate dash and gap.
  uint16_t widthX = 1;
  uint16_t widthY = 1;
  uint16_t dashCount = 0;
  const uint8_t* dashes = nullptr;  // dashCount little-endian u32

  uint32_t Dash(size_t i) const;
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

class ByteWriter;
class ByteReader;
// A brush's bytes (u8 present .. the pattern), shared by every record kind
// that draws with a brush; the decoded pattern points into the bytes.
inline constexpr size_t kBrushFixedBytes = 25;
void EncodeBrush(const BrushData& brush, ByteWriter& w);
bool DecodeBrush(ByteReader& r, BrushData* out);
BrushData BrushFrom(const RealBrush* brush);

bool IsShapeStyle(int16_t style);

}  // namespace bandrast
