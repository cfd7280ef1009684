/*
 * Turns a text record into its byte form and back. EncodeTextRecord and DecodeTextRecord walk the
 * fields in the same order, so a change to one needs the same change in the other and in
 * kFixedBytes. A decoded record owns nothing: its path and glyph pointers lead into the source
 * bytes, which must outlive it.
 */
#include "text_record.h"

#include "bytes.h"

namespace bandrast {

namespace {

// Header and lines, opaque box, colours, clip, sizes with escapement, face index with path length,
// glyph count: 58 bytes. A 10-byte path and 3 glyphs make 58 + 10 + 36 = 104.
constexpr size_t kFixedBytes = 12 + 9 + 8 + 9 + 12 + 4 + 4;
constexpr size_t kGlyphBytes = 12;

void Rect(ByteWriter& w, const QZRECT& r) {
  w.I16(r.left);
  w.I16(r.top);
  w.I16(r.right);
  w.I16(r.bottom);
}

QZRECT Rect(ByteReader& r) {
  QZRECT out;
  out.left = r.I16();
  out.top = r.I16();
  out.right = r.I16();
  out.bottom = r.I16();
  return out;
}

}  // namespace

PlacedGlyph TextRecord::Glyph(size_t i) const {
  ByteReader r(glyphs + i * kGlyphBytes, kGlyphBytes);
  PlacedGlyph g;
  g.index = r.U32();
  g.x = int32_t(r.U32());
  g.y = int32_t(r.U32());
  return g;
}

size_t TextRecordSize(const TextRecord& r) {
  return kFixedBytes + r.pathLength + size_t(r.glyphCount) * kGlyphBytes;
}

size_t EncodeTextRecord(const TextRecord& r, const std::vector<PlacedGlyph>& glyphs, uint8_t* out) {
  // The written length must count the glyphs passed in, whatever r.glyphCount holds.
  TextRecord sized = r;
  sized.glyphCount = uint32_t(glyphs.size());
  ByteWriter w(out);
  w.U16(kTextKind);
  w.U16(0);
  w.U32(uint32_t(TextRecordSize(sized)));
  w.I16(r.firstLine);
  w.I16(r.endLine);
  w.U8(r.opaque);
  Rect(w, r.box);
  w.U32(r.foreground);
  w.U32(r.background);
  w.U8(r.hasClip);
  Rect(w, r.clip);
  w.U32(r.sizeX64);
  w.U32(r.sizeY64);
  w.U32(uint32_t(r.escapement));
  w.U16(r.faceIndex);
  w.U16(r.pathLength);
  w.Bytes(r.path, r.pathLength);
  w.U32(uint32_t(glyphs.size()));
  for (const PlacedGlyph& g : glyphs) {
    w.U32(g.index);
    w.U32(uint32_t(g.x));
    w.U32(uint32_t(g.y));
  }
  return w.Size();
}

bool DecodeTextRecord(const uint8_t* data, size_t available, TextRecord* out, uint32_t* length) {
  ByteReader head(data, available);
  if (head.U16() != kTextKind) return false;
  head.U16();
  *length = head.U32();
  if (!head.Ok() || *length < kFixedBytes || *length > available) return false;
  // Bounded by the record's own length, so no field is taken from the bytes after it.
  ByteReader r(data, *length);
  r.Take(8);
  TextRecord t;
  t.firstLine = r.I16();
  t.endLine = r.I16();
  t.opaque = r.U8() != 0;
  t.box = Rect(r);
  t.foreground = r.U32();
  t.background = r.U32();
  t.hasClip = r.U8() != 0;
  t.clip = Rect(r);
  t.sizeX64 = r.U32();
  t.sizeY64 = r.U32();
  t.escapement = int32_t(r.U32());
  t.faceIndex = r.U16();
  t.pathLength = r.U16();
  t.path = r.Take(t.pathLength);
  t.glyphCount = r.U32();
  // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
  // overflowing.
  if (!r.Ok() || t.glyphCount > (*length - r.Position()) / kGlyphBytes) return false;
  t.glyphs = r.Take(size_t(t.glyphCount) * kGlyphBytes);
  // Left-over bytes also make the record malformed; *out is written only after this check.
  if (!r.Ok() || r.Position() != *length) return false;
  *out = t;
  return true;
}

}  // namespace bandrast
