/*
 * Turns each drawing call into a fixed header written through Writer, wraps it in a Packet and
 * appends the optional sub-blocks and surfaces. Packet stores its pieces unmarked and remembers
 * where a closing surface's header sits, because the piece to mark is known only when building is
 * over. Pieces and Send set the mark on a copy, so one packet can be inspected and sent
 * repeatedly. Send gives up at the first piece whose written count differs from its size. Pieces
 * go out in the order they were added, so the order of calls in each builder is part of the
 * format.
 */
#include "kmhalf.h"

#include <algorithm>
#include <utility>

#include <nt/spooler.h>

#include "ddi_packet_format.h"

namespace kmhalf {
namespace {

// Appends little-endian words.
struct Writer {
  // Room for a packet's fixed header or a small sub-block at once: a page of
  // small shapes writes a few of them for every shape.
  Writer() { out.reserve(128); }
  Bytes out;
  Writer& U16(uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    return *this;
  }
  Writer& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Writer& I32(int32_t v) { return U32(uint32_t(v)); }
  Writer& Zeros(size_t n) {
    out.insert(out.end(), n, 0);
    return *this;
  }
  Writer& Raw(const Bytes& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  // The coordinates are written even when the point is absent, so the field takes 12 bytes either
  // way and later fields keep their offsets.
  Writer& OptPoint(const std::optional<Point>& p) {
    U32(p ? 1 : 0);
    return I32(p ? p->x : 0).I32(p ? p->y : 0);
  }
  // Takes 20 bytes whether or not the rectangle is present, for the same reason as OptPoint.
  Writer& OptRect(const std::optional<Rect>& r) {
    U32(r ? 1 : 0);
    return RectV(r ? *r : Rect{});
  }
  Writer& RectV(const Rect& r) { return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom); }
  Writer& Brush(const BrushRef& b) { return U32(b.kind).U32(b.value); }
};

// Rectangles per clip sub-block: a long clip list goes as several.
constexpr size_t kRectsPerClipBlock = 64;

// An absent clip adds no piece, but a present, empty list still adds one block with a count of
// zero.
void AddClip(Packet& packet, const std::optional<std::vector<Rect>>& clip) {
  if (clip) packet.AddPiece(ClipSubBlock(*clip));
}

}  // namespace

uint32_t SpoolerSink::Write(const uint8_t* bytes, uint32_t size) {
  DWORD written = 0;
  // A failed call counts as zero bytes whatever it left in written, which Send takes as a no for
  // any piece that is not empty.
  if (!WritePrinter(printer_, const_cast<uint8_t*>(bytes), size, &written)) return 0;
  return written;
}

Packet::Packet(Bytes fixedHeader) { items_.push_back({std::move(fixedHeader), false}); }

Packet& Packet::AddPiece(Bytes subBlocks) {
  items_.push_back({std::move(subBlocks), false});
  // This piece now ends the packet, so the mark must no longer go to an earlier surface header.
  lastSurfaceHeader_.reset();
  return *this;
}

Packet& Packet::AddSurface(const Surface& surface, uint32_t fragmentSize) {
  // A fragment size of zero would divide by zero below.
  fragmentSize = std::max<uint32_t>(fragmentSize, 1);
  uint32_t size = uint32_t(surface.bits.size());
  // Rounds up: 0x18000 bytes in fragments of 0x10000 give two, the second of 0x8000. An empty
  // surface still gets one fragment, of no bytes, so the count in its header is at least 1.
  uint32_t fragments = std::max<uint32_t>(1, (size + fragmentSize - 1) / fragmentSize);
  // Taken before the push, so it is the index the header is about to get. A later surface
  // overwrites it, and the last one wins.
  lastSurfaceHeader_ = items_.size();
  items_.push_back({SurfaceHeader(surface, fragments), true});
  for (uint32_t i = 0; i < fragments; ++i) {
    size_t begin = size_t(i) * fragmentSize;
    size_t end = std::min<size_t>(size, begin + fragmentSize);
    items_.push_back({Bytes(surface.bits.begin() + begin, surface.bits.begin() + end), false});
  }
  return *this;
}

Packet& Packet::Discard() {
  discard_ = true;
  return *this;
}

size_t Packet::MarkedPiece() const { return lastSurfaceHeader_ ? *lastSurfaceHeader_ : items_.size() - 1; }

// The piece must hold at least its 4-byte header word. The bits are ORed in, so the block id
// already there survives.
Bytes Packet::Marked(const Bytes& piece) const {
  Bytes marked = piece;
  uint32_t word = ddi::Le32(marked.data()) | ddi::kLastPiece;
  if (discard_) word |= ddi::kDiscardPacket;
  ddi::Put32(marked.data(), word);
  return marked;
}

std::vector<Bytes> Packet::Pieces() const {
  std::vector<Bytes> pieces;
  for (const Item& item : items_) pieces.push_back(item.bytes);
  // A surface that ends the packet carries the mark on its header piece.
  const size_t marked = MarkedPiece();
  pieces[marked] = Marked(pieces[marked]);
  return pieces;
}

bool Packet::Send(PieceSink& sink) const {
  // Only the marked piece is copied: surface fragments go out as they are.
  const size_t marked = MarkedPiece();
  for (size_t i = 0; i < items_.size(); ++i) {
    const Bytes copy = i == marked ? Marked(items_[i].bytes) : Bytes();
    const Bytes& piece = i == marked ? copy : items_[i].bytes;
    if (sink.Write(piece.data(), uint32_t(piece.size())) != piece.size()) return false;
  }
  return true;
}

// Splits the list into blocks that all travel in one piece: 130 rectangles become blocks of 64, 64
// and 2. The loop tests at its end, so an empty list still yields one block that says it has none.
Bytes ClipSubBlock(const std::vector<Rect>& rects) {
  Writer w;
  size_t i = 0;
  do {
    size_t n = std::min(kRectsPerClipBlock, rects.size() - i);
    // The length word covers this block alone, its header plus 16 bytes per rectangle, so a reader
    // can step to the next block.
    w.U32(ddi::kIdClip).Zeros(5).U32(uint32_t(ddi::kClipRects + 16 * n)).U32(uint32_t(n));
    for (size_t k = 0; k < n; ++k) w.RectV(rects[i + k]);
    i += n;
  } while (i < rects.size());
  return w.out;
}

// The records are built first because their total length goes in front of them. A record takes 24
// bytes plus 8 for each extra point, so two records, one with three extra points, make a body of
// 72 bytes.
Bytes PathSubBlock(const std::vector<LineRecord>& records) {
  Writer body;
  for (const LineRecord& r : records) {
    body.I32(r.start.x).I32(r.start.y).I32(r.end.x).I32(r.end.y).U32(0).U32(uint32_t(r.extra.size()));
    for (const Point& p : r.extra) body.I32(p.x).I32(p.y);
  }
  Writer w;
  w.U32(ddi::kIdPath).U32(uint32_t(records.size())).U32(uint32_t(ddi::kPathRecords + body.out.size()));
  return w.Raw(body.out).out;
}

Bytes LineAttrsSubBlock(const LineAttrs& attrs) {
  Writer w;
  w.U32(ddi::kIdLineAttrs).U32(attrs.flags).U32(uint32_t(attrs.style.size())).U32(0);
  for (uint32_t e : attrs.style) w.U32(e);
  // Keeps room for at least one style entry: an empty style gets 4 zero bytes, a single entry gets
  // none. The count written above stays the true one.
  if (attrs.style.size() < 2) w.Zeros(4 * (1 - attrs.style.size()));
  return w.out;
}

Bytes SurfaceHeader(const Surface& s, uint32_t fragments) {
  Writer w;
  w.U32(ddi::kIdSurface).I32(s.width).I32(s.height).U32(uint32_t(s.bits.size())).I32(s.stride);
  // Fields are packed without padding, so the 32-bit swap directly follows the 16-bit flags.
  // Changing the width of one field shifts all that follow.
  w.U32(s.copied).U32(s.format).U16(s.flags).U32(s.swap).U16(uint16_t(s.colors.size())).U32(fragments);
  for (uint32_t c : s.colors) w.U32(c);
  // Without colours the table's place is filled with zeros up to the fixed length. With colours
  // the header ends right after the last one.
  if (s.colors.empty()) w.Zeros(ddi::kSurfHeaderNoColors - ddi::kSurfColorTable);
  return w.out;
}

Bytes ErrorPacket(int32_t code) {
  Writer w;
  return w.U32(ddi::kIdError).I32(code).U32(ddi::kErrorMarker).out;
}

Packet StartDocPacket(const Bytes& devmode, uint32_t reset) {
  Writer w;
  w.U32(ddi::kIdStartDoc).Raw(devmode);
  // Cuts or zero-pads the devmode to exactly 1312 bytes, so reset always lands at offset 1316.
  w.out.resize(4 + 1312);
  return Packet(std::move(w.U32(reset).out));
}

Packet StartPagePacket() { return Packet(Writer().U32(ddi::kIdStartPage).out); }

Packet NextBandPacket(uint32_t id) { return Packet(Writer().U32(id).out); }

Packet FontQueryPacket(const std::u16string& face) {
  Writer w;
  w.U32(ddi::kIdFontQuery);
  // Always writes 32 units. A longer face is cut to 31, which leaves the last unit zero as
  // terminator.
  for (size_t i = 0; i < 32; ++i) w.U16(i < face.size() && i < 31 ? uint16_t(face[i]) : 0);
  return Packet(std::move(w.out));
}

Packet BitBltPacket(const BitBltCall& c) {
  Writer w;
  w.U32(ddi::kIdBitBlt).U32(c.source ? 1 : 0).U32(c.mask ? 1 : 0).U32(c.clip ? 1 : 0);
  w.OptRect(c.target).OptPoint(c.sourcePoint).OptPoint(c.maskPoint).Brush(c.brush).OptPoint(c.brushOrigin);
  w.U32(c.rop4).U32(c.extra);
  Packet p(std::move(w.out));
  AddClip(p, c.clip);
  // The mask goes ahead of the source here, whereas StretchBltPacket sends the source first. The
  // clip precedes both.
  if (c.mask) p.AddSurface(*c.mask);
  if (c.source) p.AddSurface(*c.source);
  return p;
}

Packet StretchBltPacket(const StretchBltCall& c) {
  Writer w;
  w.U32(ddi::kIdStretchBlt).U32(c.source ? 1 : 0).U32(c.mask ? 1 : 0).U32(c.clip ? 1 : 0);
  w.U32(c.colorAdjust ? 1 : 0);
  Bytes adjust = c.colorAdjust.value_or(Bytes(24, 0));
  // A caller's block of another length is cut or zero-padded to 24 bytes, so the fields after it
  // stay in place.
  adjust.resize(24);
  w.Raw(adjust).OptPoint(c.halftoneOrigin).OptRect(c.target).OptRect(c.sourceRect).OptPoint(c.maskPoint);
  w.U32(c.mode);
  Packet p(std::move(w.out));
  AddClip(p, c.clip);
  if (c.source) p.AddSurface(*c.source);
  if (c.mask) p.AddSurface(*c.mask);
  return p;
}

Packet CopyBitsPacket(const CopyBitsCall& c) {
  Writer w;
  w.U32(ddi::kIdCopyBits).U32(c.clip ? 1 : 0).OptRect(c.target).OptPoint(c.sourcePoint);
  Packet p(std::move(w.out));
  AddClip(p, c.clip);
  if (c.source) p.AddSurface(*c.source);
  return p;
}

namespace {

// Sends attributes, then path, then clip, each as its own piece. The callers' header flags must
// agree with what is added here.
void AddPathBlocks(Packet& p, const PathCall& c, bool withAttrs) {
  if (withAttrs && c.attrs) p.AddPiece(LineAttrsSubBlock(*c.attrs));
  if (c.path) p.AddPiece(PathSubBlock(*c.path));
  AddClip(p, c.clip);
}

}  // namespace

Packet StrokePathPacket(const PathCall& c) {
  Writer w;
  w.U32(ddi::kIdStrokePath).U32(c.path ? 1 : 0).U32(c.clip ? 1 : 0).Brush(c.pen).OptPoint(c.brushOrigin);
  w.U32(c.attrs ? 1 : 0).U32(c.mix);
  Packet p(std::move(w.out));
  AddPathBlocks(p, c, true);
  return p;
}

Packet FillPathPacket(const PathCall& c) {
  Writer w;
  // Line attributes have no flag in this header, so they are not sent even if the call carries
  // them.
  w.U32(ddi::kIdFillPath).U32(c.path ? 1 : 0).U32(c.clip ? 1 : 0).Brush(c.fill).OptPoint(c.brushOrigin);
  w.U32(c.mix).U32(c.fillOptions);
  Packet p(std::move(w.out));
  AddPathBlocks(p, c, false);
  return p;
}

Packet StrokeAndFillPathPacket(const PathCall& c) {
  Writer w;
  w.U32(ddi::kIdStrokeAndFillPath).U32(c.path ? 1 : 0).U32(c.clip ? 1 : 0).Brush(c.pen);
  w.U32(c.attrs ? 1 : 0).Brush(c.fill).OptPoint(c.brushOrigin).U32(c.mix).U32(c.fillOptions);
  Packet p(std::move(w.out));
  AddPathBlocks(p, c, true);
  return p;
}

Packet PaintPacket(const std::optional<std::vector<Rect>>& clip, BrushRef brush,
                   std::optional<Point> origin, uint32_t mix) {
  Writer w;
  w.U32(ddi::kIdPaint).U32(clip ? 1 : 0).Brush(brush).OptPoint(origin).U32(mix);
  Packet p(std::move(w.out));
  AddClip(p, clip);
  return p;
}

Packet LineToPacket(const std::optional<std::vector<Rect>>& clip, BrushRef pen, Point a, Point b,
                    std::optional<Rect> bounds, uint32_t mix) {
  Writer w;
  w.U32(ddi::kIdLineTo).U32(clip ? 1 : 0).Brush(pen).I32(a.x).I32(a.y).I32(b.x).I32(b.y);
  w.OptRect(bounds).U32(mix);
  Packet p(std::move(w.out));
  AddClip(p, clip);
  return p;
}

Packet TextOutPacket(const TextOutCall& c) {
  // The buffer starts zeroed, which leaves the bytes from 32 to 95 and any padding at zero. A run
  // with a 5-unit face and 3 glyphs is 20 + 10 + 36 = 66 bytes, so the fixed part is 170 unless
  // the minimum is larger.
  Bytes fixed(std::max<size_t>(ddi::kTextOutMinFixed, 104 + c.bandEngineBytes.size()), 0);
  ddi::Put32(&fixed[0], ddi::kIdTextOut);
  // DecodeTextPacket takes the run's size from this length, so it must count the band-engine bytes
  // too.
  ddi::Put32(&fixed[4], uint32_t(fixed.size()));
  ddi::Put32(&fixed[8], c.clip ? 1 : 0);
  ddi::Put32(&fixed[12], c.opaque);
  ddi::Put32(&fixed[16], uint32_t(c.textRect.left));
  ddi::Put32(&fixed[20], uint32_t(c.textRect.top));
  ddi::Put32(&fixed[24], uint32_t(c.textRect.right));
  ddi::Put32(&fixed[28], uint32_t(c.textRect.bottom));
  ddi::Put32(&fixed[96], c.foreground);
  ddi::Put32(&fixed[100], c.background);
  std::copy(c.bandEngineBytes.begin(), c.bandEngineBytes.end(), fixed.begin() + 104);
  Packet p(fixed);
  AddClip(p, c.clip);
  return p;
}

Packet RealizeBrushPacket(const RealizeBrushCall& c) {
  Writer w;
  w.U32(ddi::kIdRealizeBrush).U32(c.hatch).U32(c.foreground).U32(c.background).U32(c.mask ? 1 : 0);
  Packet p(std::move(w.out));
  // The header has no flag for the pattern. It is sent only for hatch values from 6 up, and a
  // pattern given with a lower value is left out.
  if (c.hatch >= 6 && c.pattern) p.AddSurface(*c.pattern);
  if (c.mask) p.AddSurface(*c.mask);
  return p;
}

}  // namespace kmhalf
