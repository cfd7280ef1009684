/*
 * Turns a drawing call into a flat little-endian record and back. PenFrom and BrushFrom gather the
 * driver's objects into plain data, EncodeRecord writes that with the points, and DecodeRecord
 * checks every count and size before it hands out pointers into the same bytes. Encoder and
 * decoder must list the fields in the same order, and RecordSize must agree with both.
 */
#include "shape_record.h"

#include <algorithm>

#include "bytes.h"

namespace bandrast {

namespace {
// Everything but dashes, pattern and points: 12 + 4 (Rop2, bkMode) + 8 (colours) + 9 (pen present,
// style, colour) + 6 (widths, dash count) + 25 + 9 (clip) + 2 (point count) = 75 bytes.
constexpr size_t kFixedBytes = kRecordPrefix + 4 + 8 + 9 + 6 + kBrushFixedBytes + 9 + 2;

}

bool IsShapeStyle(int16_t style) {
  switch (style) {
    case kOsScanLines:
    case kOsRectangle:
    case kOsPolyline:
    case kOsWindPolygon:
    case kOsAltPolygon:
    case kOsDriverPolyline: return true;
    default: return false;
  }
}

// Does not check `i`, which must be below count.
QZPOINT ShapeRecord::Point(size_t i) const {
  return QZPOINT{ReadI16(points + 4 * i), ReadI16(points + 4 * i + 2)};
}

size_t RecordSize(const ShapeRecord& r) {
  return kFixedBytes + size_t(r.pen.dashCount) * 4 + r.brush.patternBytes + size_t(r.count) * 4;
}

// Put together byte by byte, so the dashes need no alignment inside the record.
uint32_t PenData::Dash(size_t i) const {
  const uint8_t* p = dashes + 4 * i;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Takes the points from the argument, not from r.points, and checks nothing: `out` must have room
// for RecordSize(r) bytes, and `points` must hold r.count entries.
size_t EncodeRecord(const ShapeRecord& r, const QZPOINT* points, uint8_t* out) {
  ByteWriter w(out);
  w.U16(kShapeKind);
  w.U16(uint16_t(r.style));
  w.U32(uint32_t(RecordSize(r)));
  w.I16(r.firstLine);
  w.I16(r.endLine);
  w.I16(r.rop2);
  w.I16(r.bkMode);
  w.U32(r.background);
  w.U32(r.textColour);
  w.U8(r.pen.present);
  w.U32(r.pen.style);
  w.U32(r.pen.colour);
  w.U16(r.pen.widthX);
  w.U16(r.pen.widthY);
  w.U16(r.pen.dashCount);
  if (r.pen.dashCount) w.Bytes(r.pen.dashes, size_t(r.pen.dashCount) * 4);
  EncodeBrush(r.brush, w);
  w.U8(r.hasClip);
  w.I16(r.clip.left);
  w.I16(r.clip.top);
  w.I16(r.clip.right);
  w.I16(r.clip.bottom);
  w.U16(r.count);
  for (uint16_t i = 0; i < r.count; ++i) {
    w.I16(points[i].x);
    w.I16(points[i].y);
  }
  return w.Size();
}

// `length` is set before the checks and may hold a rejected value on failure; `out` is written
// only on success.
bool DecodeRecord(const uint8_t* data, size_t available, ShapeRecord* out, uint32_t* length) {
  ByteReader r(data, available);
  ShapeRecord s;
  if (r.U16() != kShapeKind) return false;
  s.style = int16_t(r.U16());
  *length = r.U32();
  if (!r.Ok() || *length < kFixedBytes || *length > available) return false;
  // A second reader ends at the record's own length, so no count inside it can reach into the
  // bytes of a following record.
  ByteReader in(data, *length);
  // Skips kind, style and length, which were read above.
  in.Take(8);
  s.firstLine = in.I16();
  s.endLine = in.I16();
  s.rop2 = in.I16();
  s.bkMode = in.I16();
  s.background = in.U32();
  s.textColour = in.U32();
  s.pen.present = in.U8() != 0;
  s.pen.style = in.U32();
  s.pen.colour = in.U32();
  s.pen.widthX = in.U16();
  s.pen.widthY = in.U16();
  s.pen.dashCount = in.U16();
  if (s.pen.dashCount > kMaxPenDashes || s.pen.widthX > kMaxPenWidth || s.pen.widthY > kMaxPenWidth) return false;
  if (s.pen.dashCount) s.pen.dashes = in.Take(size_t(s.pen.dashCount) * 4);
  // The dashes must lie within the record before Dash reads through the pointer.
  if (!in.Ok()) return false;
  for (uint16_t i = 0; i < s.pen.dashCount; ++i)
    if (s.pen.Dash(i) > kMaxPenDash) return false;
  if (!DecodeBrush(in, &s.brush)) return false;
  s.hasClip = in.U8() != 0;
  s.clip.left = in.I16();
  s.clip.top = in.I16();
  s.clip.right = in.I16();
  s.clip.bottom = in.I16();
  s.count = in.U16();
  s.points = in.Take(size_t(s.count) * 4);
  // The fields must use up the length exactly: with two points and no dashes or pattern, it must
  // be 75 + 8 = 83.
  if (!in.Ok() || in.Position() != *length) return false;
  if (!IsShapeStyle(s.style) || s.rop2 < 1 || s.rop2 > 16 || s.firstLine > s.endLine) return false;
  *out = s;
  return true;
}

void EncodeBrush(const BrushData& b, ByteWriter& w) {
  w.U8(b.present);
  w.U16(b.style);
  w.U16(b.hatch);
  w.U32(b.colour);
  w.U32(b.background);
  w.U16(b.patternWidth);
  w.U16(b.patternHeight);
  w.U16(b.rowBytes);
  w.U8(b.planes);
  w.U8(b.bitsPerPixel);
  w.U32(b.patternBytes);
  if (b.patternBytes) w.Bytes(b.pattern, b.patternBytes);
}

bool DecodeBrush(ByteReader& in, BrushData* out) {
  BrushData b;
  b.present = in.U8() != 0;
  b.style = in.U16();
  b.hatch = in.U16();
  b.colour = in.U32();
  b.background = in.U32();
  b.patternWidth = in.U16();
  b.patternHeight = in.U16();
  b.rowBytes = in.U16();
  b.planes = in.U8();
  b.bitsPerPixel = in.U8();
  b.patternBytes = in.U32();
  if (b.patternBytes) b.pattern = in.Take(b.patternBytes);
  if (!in.Ok()) return false;
  // Only a present brush of style 3 may carry a pattern, either one plane of 1 bit or three planes
  // of 8 bits. An 8 x 8 pattern needs rows of at least 1 byte in the first case, and with such
  // rows exactly 8 bytes; in the second, rows of 8 bytes make 8 x 3 x 8 = 192.
  if (b.present && b.style == 3) {
    const bool mono = b.planes == 1 && b.bitsPerPixel == 1, colour = b.planes == 3 && b.bitsPerPixel == 8;
    if (!(mono || colour) || !b.patternWidth || !b.patternHeight || b.patternWidth > kMaxPatternSide ||
        b.patternHeight > kMaxPatternSide || b.rowBytes < (uint32_t(b.patternWidth) * b.bitsPerPixel + 7) / 8 ||
        b.patternBytes != uint32_t(b.rowBytes) * b.planes * b.patternHeight)
      return false;
  } else if (b.patternBytes) {
    return false;
  }
  *out = b;
  return true;
}

// Leaves the dashes empty. Widths are held to the range DecodeRecord accepts: 5000 becomes 4096, a
// negative width 0.
PenData PenFrom(const RealPen* pen) {
  PenData d;
  if (!pen) return d;
  d.present = true;
  d.style = pen->style;
  d.colour = pen->colour;
  d.widthX = uint16_t(std::clamp<int32_t>(pen->width, 0, kMaxPenWidth));
  d.widthY = uint16_t(std::clamp<int32_t>(pen->widthY, 0, kMaxPenWidth));
  return d;
}

BrushData BrushFrom(const RealBrush* brush) {
  BrushData d;
  // Style 1 is treated like no brush at all.
  if (!brush || brush->style == 1) return d;
  d.present = true;
  d.style = brush->style;
  d.hatch = brush->hatch;
  d.colour = brush->colour;
  d.background = brush->background;
  if (brush->style == 3) {
    d.patternWidth = brush->patternWidth;
    d.patternHeight = brush->patternHeight;
    d.rowBytes = brush->rowBytes;
    d.planes = brush->planes;
    d.bitsPerPixel = brush->bitsPerPixel;
    d.patternBytes = brush->patternBytes;
    // The pattern is borrowed, not copied, so it must stay valid until EncodeBrush has written it.
    d.pattern = PatternBits(*brush);
  }
  return d;
}

}  // namespace bandrast
