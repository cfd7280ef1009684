/*
 * Writes and reads the fixed header of a locator and works out a locator's whole size. The writer
 * and reader go through the same fields in the same order and widths, so a change to one must be
 * made in the other.
 */
#include "locator.h"

#include "bytes.h"

namespace bandrast {

size_t LocatorSize(uint32_t segments, uint32_t pieces) {
  // Three segments and two pieces take 24 + 4 + 16 = 44 bytes after the header.
  return kLocatorHeader + size_t(segments) * 8 + 4 + size_t(pieces) * 8;
}

void WriteLocatorHeader(uint8_t* out, const LocatorHeader& h) {
  ByteWriter w(out);
  const Geometry& g = h.geometry;
  w.U32(kLocatorMagic);
  w.U32(h.length);
  w.U8(uint8_t(g.format));
  w.U8(g.rotated);
  w.U16(g.planeCode);
  w.I16(g.width);
  w.I16(g.height);
  w.U16(g.bands);
  w.U16(g.bandHeight);
  w.U16(g.lastBandHeight);
  w.U8(g.xFactor);
  w.U8(g.yFactor);
  w.U32(h.objects);
  w.U32(h.segments);
  // The 64-bit key travels as two halves, low half first.
  w.U32(uint32_t(h.heldKey));
  w.U32(uint32_t(h.heldKey >> 32));
}

bool ReadLocatorHeader(const uint8_t* data, size_t size, LocatorHeader* out) {
  ByteReader r(data, size);
  if (r.U32() != kLocatorMagic) return false;
  LocatorHeader h;
  Geometry& g = h.geometry;
  h.length = r.U32();
  g.format = Format(r.U8());
  g.rotated = r.U8();
  g.planeCode = r.U16();
  g.width = r.I16();
  g.height = r.I16();
  g.bands = r.U16();
  g.bandHeight = r.U16();
  g.lastBandHeight = r.U16();
  g.xFactor = r.U8();
  g.yFactor = r.U8();
  h.objects = r.U32();
  h.segments = r.U32();
  h.heldKey = r.U32();
  h.heldKey |= uint64_t(r.U32()) << 32;
  // One Ok test after the last field covers all the reads. The length must at least hold the
  // segments it announces, and out stays untouched on failure.
  if (!r.Ok() || h.length < LocatorSize(h.segments, 0) || h.length > kMaxWrite) return false;
  *out = h;
  return true;
}

bool SameGeometry(const Geometry& a, const Geometry& b) {
  return a.format == b.format && a.rotated == b.rotated && a.width == b.width && a.height == b.height &&
         a.bands == b.bands && a.bandHeight == b.bandHeight && a.lastBandHeight == b.lastBandHeight &&
         a.xFactor == b.xFactor && a.yFactor == b.yFactor && a.planeCode == b.planeCode;
}

}  // namespace bandrast
