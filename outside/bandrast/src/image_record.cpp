/*
 * Turns one image strip into a flat little-endian record and back. The encoder writes the fields
 * in a fixed order and the decoder reads them in that same order, so a change to one needs the
 * same change in the other and in the fixed size both depend on. Before it hands out a record, the
 * decoder checks the ranges, depths and sizes that drawing relies on, and leaves the table and
 * pixels where they lie in the input.
 */
#include "image_record.h"

#include <initializer_list>

#include "bytes.h"
#include "dib.h"

namespace bandrast {

namespace {

// Six 4-byte values and the mirror byte.
constexpr size_t kAxisBytes = 25;
// A record without brush pattern, table or rows: the prefix, four single bytes, both axes, the
// box, two colours, the fixed part of the brush, the entry count and five 4-byte pixel fields. It
// is also the least length the decoder takes.
constexpr size_t kFixedBytes = kRecordPrefix + 4 + 2 * kAxisBytes + 8 + 8 + kBrushFixedBytes + 2 + 20;

void WriteAxis(ByteWriter& w, const Axis& a) {
  for (int32_t v : {a.d0, a.d1, a.s0, a.s1, a.v0, a.v1}) w.U32(uint32_t(v));
  w.U8(a.mirror);
}

bool ReadAxis(ByteReader& r, Axis* out) {
  Axis a;
  a.d0 = int32_t(r.U32());
  a.d1 = int32_t(r.U32());
  a.s0 = int32_t(r.U32());
  a.s1 = int32_t(r.U32());
  a.v0 = int32_t(r.U32());
  a.v1 = int32_t(r.U32());
  a.mirror = r.U8() != 0;
  // Bounded so the mapping's arithmetic stays exact and the taps few enough.
  const auto within = [](int32_t v) { return v >= -kMaxDibSide && v <= kMaxDibSide; };
  // Both ranges must be non-empty, and the valid source range must lie inside the whole one.
  if (!within(a.d0) || !within(a.d1) || !within(a.s0) || !within(a.s1) || a.d0 >= a.d1 || a.s0 >= a.s1 ||
      a.v0 < 0 || a.v0 >= a.v1 || a.v0 < a.s0 || a.v1 > a.s1)
    return false;
  *out = a;
  return true;
}

}  // namespace

uint16_t RecordKind(const uint8_t* data, size_t available) {
  return available < kRecordPrefix ? 0 : uint16_t(data[0] | (data[1] << 8));
}

size_t ImageRecordSize(const ImageRecord& r) {
  return kFixedBytes + r.brush.patternBytes + size_t(r.colours) * 4 + size_t(r.rows) * r.rowBytes;
}

size_t EncodeImageRecord(const ImageRecord& r, uint8_t* out) {
  ByteWriter w(out);
  w.U16(kImageKind);
  w.U16(0);
  w.U32(uint32_t(ImageRecordSize(r)));
  w.I16(r.firstLine);
  w.I16(r.endLine);
  w.U8(r.rop3);
  w.U8(r.bitCount);
  w.U8(r.nearestPalette);
  w.U8(r.resSyn);
  WriteAxis(w, r.x);
  WriteAxis(w, r.y);
  for (int v : {r.box.left, r.box.top, r.box.right, r.box.bottom}) w.I16(int16_t(v));
  w.U32(r.textColour);
  w.U32(r.background);
  EncodeBrush(r.brush, w);
  w.U16(r.colours);
  if (r.colours) w.Bytes(r.table, size_t(r.colours) * 4);
  w.U32(uint32_t(r.column0));
  w.U32(uint32_t(r.row0));
  w.U32(r.columns);
  w.U32(r.rows);
  w.U32(r.rowBytes);
  // Without pixels the answer falls short of the length already written in the prefix by rows *
  // rowBytes, and the caller fills that gap.
  if (r.pixels) w.Bytes(r.pixels, size_t(r.rows) * r.rowBytes);
  return w.Size();
}

bool DecodeImageRecord(const uint8_t* data, size_t available, ImageRecord* out, uint32_t* length) {
  ByteReader head(data, available);
  if (head.U16() != kImageKind) return false;
  head.U16();
  *length = head.U32();
  if (!head.Ok() || *length < kFixedBytes || *length > available) return false;
  // The second reader ends at the record's own length, so no field can run on into the record that
  // follows.
  ByteReader in(data, *length);
  in.Take(8);
  ImageRecord r;
  r.firstLine = in.I16();
  r.endLine = in.I16();
  r.rop3 = in.U8();
  r.bitCount = in.U8();
  r.nearestPalette = in.U8();
  r.resSyn = in.U8();
  if (!ReadAxis(in, &r.x) || !ReadAxis(in, &r.y)) return false;
  r.box.left = in.I16();
  r.box.top = in.I16();
  r.box.right = in.I16();
  r.box.bottom = in.I16();
  r.textColour = in.U32();
  r.background = in.U32();
  if (!DecodeBrush(in, &r.brush)) return false;
  r.colours = in.U16();
  if (r.colours) r.table = in.Take(size_t(r.colours) * 4);
  r.column0 = int32_t(in.U32());
  r.row0 = int32_t(in.U32());
  r.columns = in.U32();
  r.rows = in.U32();
  r.rowBytes = in.U32();
  // Both factors are bounded before they are multiplied into the size of the pixels.
  if (!in.Ok() || r.rowBytes > (1u << 20) || r.rows > uint32_t(kMaxDibSide)) return false;
  if (r.rows) r.pixels = in.Take(size_t(r.rows) * r.rowBytes);
  // The fields must use up the length exactly; spare bytes at the end fail too.
  if (!in.Ok() || in.Position() != *length) return false;
  const bool depth = r.bitCount == 1 || r.bitCount == 4 || r.bitCount == 8 || r.bitCount == 24;
  // A row must hold its packed columns: 10 columns of 4 bits are 40 bits, so rowBytes must be at
  // least 5. Indexed depths need a table, though it may be shorter than the depth can address.
  if (!depth || r.firstLine > r.endLine || r.box.Empty() || !r.columns || !r.rows ||
      uint64_t(r.columns) * r.bitCount > uint64_t(r.rowBytes) * 8 || (r.bitCount < 24 && !r.colours) ||
      r.colours > 256 || (r.nearestPalette && r.bitCount != 24))
    return false;
  if (r.box.left < r.x.d0 || r.box.right > r.x.d1 || r.box.top < r.y.d0 || r.box.bottom > r.y.d1) return false;
  // The stored pixels hold every source pixel the strip's box reads.
  int32_t first, end;
  r.x.Needed(r.box.left, r.box.right, &first, &end);
  // Summed in 64 bits, as column0 plus an unsigned count may pass the 32-bit range.
  if (r.column0 > first || int64_t(r.column0) + r.columns < end) return false;
  r.y.Needed(r.box.top, r.box.bottom, &first, &end);
  if (r.row0 > first || int64_t(r.row0) + r.rows < end) return false;
  *out = r;
  return true;
}

}  // namespace bandrast
