// Recording: RBOpenPage, RBOutput, RBClosePage and the recording stubs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "bytes.h"
#include "device_context.h"
#include "locator.h"
#include "pages.h"
#include "shape_record.h"
#include "text_out.h"
#include "page_data.h"

namespace bandrast {

// A closed page still passes, so callers that must not touch one test closed themselves.
RecordPage* AsRecordPage(void* handle) {
  auto* page = static_cast<RecordPage*>(handle);
  return page && page->magic == kRecordMagic ? page : nullptr;
}

namespace {

// The array lives in a block that Grow may replace, so pointers and references into it go stale
// when a segment is added.
Segment* Segments(RecordPage& page) { return reinterpret_cast<Segment*>(page.segments.data); }

// Rounds up: one byte over kMaxWrite makes two pieces, and an empty segment makes none.
uint32_t PiecesOf(uint32_t bytes) { return (bytes + kMaxWrite - 1) / kMaxWrite; }

// The callback takes a 16-bit length, so callers keep each write within kMaxWrite. A driver
// without the callback counts as a failed write.
bool Write(RecordPage& page, void* ctx, uint8_t* data, uint32_t bytes, uint32_t* offset) {
  if (!page.callbacks->RBPAWriteSpool) return false;
  void* plane = reinterpret_cast<void*>(uintptr_t(page.geometry.planeCode));
  return page.callbacks->RBPAWriteSpool(plane, ctx, reinterpret_cast<char*>(data), uint16_t(bytes), offset) != 0;
}

// Makes room for `more` entries in a growing array block.
bool Grow(const Memory& memory, Block* block, uint32_t* capacity, uint32_t count, uint32_t more, size_t entry) {
  if (count + more <= *capacity) return true;
  // Capacity starts at 16 and doubles: a full array of 16 that needs one more entry becomes 32.
  uint32_t grown = *capacity ? *capacity : 16;
  while (grown < count + more) grown *= 2;
  if (uint64_t(grown) * entry > 0x7FFFFFFF) return false;
  Block bigger;
  if (!Allocate(memory, uint32_t(grown * entry), &bigger)) return false;
  if (count) std::memcpy(bigger.data, block->data, count * entry);
  // The old block goes only after its entries are copied, so a failed allocation leaves the array
  // as it was.
  Release(memory, block);
  *block = bigger;
  *capacity = grown;
  return true;
}

// Writes the next unspooled segment and gives its block back.
int16_t SpoolSegment(RecordPage& page, void* ctx) {
  const Memory memory{page.callbacks, ctx, nullptr};
  Segment& s = Segments(page)[page.spooled];
  // A held segment stays in memory and is not written. It counts as spooled with zero pieces,
  // which keeps the segments in order.
  if (s.held) {
    s.firstPiece = page.pieceCount;
    s.pieces = 0;
    ++page.spooled;
    return 0;
  }
  // Room for all pieces is secured before the first write, so the loop can store each offset
  // without a check.
  if (!Grow(memory, &page.pieces, &page.pieceCapacity, page.pieceCount, PiecesOf(s.used), sizeof(Piece)))
    return kBrNoMemory;
  s.firstPiece = page.pieceCount;
  s.pieces = 0;
  for (uint32_t at = 0; at < s.used; at += kMaxWrite) {
    const uint32_t n = std::min(kMaxWrite, s.used - at);
    uint32_t offset = 0;
    // The block still belongs to the segment here, and FreeSegments gives it back when the page
    // closes.
    if (!Write(page, ctx, s.block.data + at, n, &offset)) return kBrSpoolWrite;
    reinterpret_cast<Piece*>(page.pieces.data)[page.pieceCount++] = Piece{offset, n};
    ++s.pieces;
  }
  Release(memory, &s.block);
  ++page.spooled;
  return 0;
}

// Room for `bytes` more bytes at the end of the list; a full segment goes
// to the spool file before the next one begins, so recording holds one.
uint8_t* Reserve(RecordPage& page, void* ctx, uint32_t bytes) {
  const Memory memory{page.callbacks, ctx, nullptr};
  // A spool failure sticks: later records are refused, and closing the page returns the same code.
  if (page.failure) return nullptr;
  if (page.segmentCount) {
    Segment& last = Segments(page)[page.segmentCount - 1];
    // The bytes are not counted until Commit, so a second Reserve without one may return the same
    // place. A record that does not fit moves whole to the next segment, leaving the tail unused.
    if (last.block.size - last.used >= bytes) return last.block.data + last.used;
    if (const int16_t r = SpoolSegment(page, ctx)) {
      page.failure = r;
      return nullptr;
    }
  }
  if (!Grow(memory, &page.segments, &page.segmentCapacity, page.segmentCount, 1, sizeof(Segment))) return nullptr;
  Segment segment{};
  // A record larger than kSegmentBytes gets a segment of its own size.
  const uint32_t size = std::max(bytes, kSegmentBytes);
  // Held memory is tried first and the driver's memory is the fallback. Handle 0 goes with held
  // data, which did not come from the driver's allocator.
  if (uint8_t* data = HoldSegment(&page.held, size)) {
    segment.block = Block{0, data, size};
    segment.held = true;
  } else if (!Allocate(memory, size, &segment.block)) {
    return nullptr;
  }
  Segments(page)[page.segmentCount++] = segment;
  return segment.block.data;
}

// Needs a successful Reserve of at least this many bytes just before, as it counts them in the
// last segment.
void Commit(RecordPage& page, uint32_t bytes) { Segments(page)[page.segmentCount - 1].used += bytes; }

void FreeSegments(RecordPage& page, void* ctx) {
  const Memory memory{page.callbacks, ctx, nullptr};
  for (uint32_t i = 0; i < page.segmentCount; ++i) {
    Segment& s = Segments(page)[i];
    // Held data belongs to page.held and is given back by DiscardHeld. Clearing the block first
    // keeps it away from the driver's release callback.
    if (s.held) s.block = Block{};
    Release(memory, &s.block);
  }
  DiscardHeld(&page.held);
  Release(memory, &page.segments);
  Release(memory, &page.pieces);
  page.segmentCount = page.segmentCapacity = page.pieceCount = page.pieceCapacity = page.spooled = 0;
}

// Distinct from 0, which means that the page has no held segments.
constexpr uint64_t kNoKey = ~uint64_t(0);
constexpr uint32_t kNoOffset = 0xFFFFFFFF;

// Hands the held segments to the store: their key, 0 when there are none,
// kNoKey without memory (the segments are then given back).
uint64_t PublishHeldSegments(RecordPage& page) {
  std::vector<HeldSegment> held;
  bool any = false;
  try {
    // One entry for each segment, so indexes match the locator's segment list; spooled segments
    // leave theirs empty.
    held.resize(page.segmentCount);
  } catch (const std::bad_alloc&) {
    // No segment has been touched yet, so FreeSegments can still discard them all.
    return kNoKey;
  }
  for (uint32_t i = 0; i < page.segmentCount; ++i) {
    Segment& s = Segments(page)[i];
    if (!s.held) continue;
    held[i] = HeldSegment{s.block.data, s.used};
    // The data now passes to the store, so the page must forget it or it would be given back
    // twice.
    s.block = Block{};
    s.held = false;
    any = true;
  }
  if (!any) {
    DiscardHeld(&page.held);
    return 0;
  }
  const uint64_t key = PublishHeld(&page.held, &held);
  return key ? key : kNoKey;
}

// Finishes the list in a fixed order: the remaining segments first, since the locator needs their
// piece offsets, then the held segments for their key, and the locator last.
int16_t Spool(RecordPage& page, void* ctx) {
  if (page.failure) return page.failure;
  while (page.spooled < page.segmentCount)
    if (const int16_t r = SpoolSegment(page, ctx)) return r;
  const size_t size = LocatorSize(page.segmentCount, page.pieceCount);
  // The locator goes out in a single write, so it cannot be split as segments are.
  if (size > kMaxWrite) return kBrUnsupported;
  ScopedBlock locator(Memory{page.callbacks, ctx, nullptr});
  // Allocated before the held segments are published, so running out of memory here leaves nothing
  // in the store.
  if (!locator.Allocate(uint32_t(size))) return kBrNoMemory;
  const uint64_t key = PublishHeldSegments(page);
  if (key == kNoKey) return kBrNoMemory;
  WriteLocatorHeader(locator.Data(),
                     LocatorHeader{page.geometry, uint32_t(size), page.objects, page.segmentCount, key});
  ByteWriter segments(locator.Data() + kLocatorHeader);
  // Each segment entry takes 8 bytes, so with 2 segments the piece count stands 16 bytes after the
  // header and the pieces follow it.
  ByteWriter pieceList(locator.Data() + kLocatorHeader + size_t(page.segmentCount) * 8);
  pieceList.U32(page.pieceCount);
  for (uint32_t i = 0; i < page.segmentCount; ++i) {
    segments.U32(Segments(page)[i].used);
    segments.U32(Segments(page)[i].pieces);
  }
  for (uint32_t k = 0; k < page.pieceCount; ++k) {
    const Piece& p = reinterpret_cast<const Piece*>(page.pieces.data)[k];
    pieceList.U32(p.offset);
    pieceList.U32(p.length);
  }
  // A write that went nowhere (a job without output) leaves the offset as
  // it was: nothing will play the list back.
  uint32_t offset = kNoOffset;
  const bool written = Write(page, ctx, locator.Data(), uint32_t(size), &offset);
  // Without a stored locator nothing names the key, so the published segments are taken back out
  // of the store.
  if (key && (!written || offset == kNoOffset)) WithdrawHeld(key);
  return written ? 0 : kBrSpoolWrite;
}

// A length never vanishes: 1 at scale 0.25 rounds to 0 and is raised to 1, while 3 at 0.5 gives
// 1.5 and rounds to 2.
uint16_t ScaleLength(double length, double scale) {
  return uint16_t(std::clamp(std::lround(length * scale), 1L, long(kMaxPenWidth)));
}

// Widths (each by its axis) and dashes (by the mean of the two axes) from
// the device resolution to the plane's; an odd number of dashes is stored
// twice so dashes and gaps keep alternating.
bool ScalePen(const RecordPage& page, const _tagQZPENSTYLE* style, ScopedBlock& dashes, PenData* pen) {
  pen->widthX = ScaleLength(std::max(pen->widthX, uint16_t(1)), page.penScaleX);
  pen->widthY = ScaleLength(std::max(pen->widthY, uint16_t(1)), page.penScaleY);
  if (!style) return true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(style);
  // The dash count is at byte 2 and the 4-byte lengths start at byte 4. Reading bytes avoids any
  // need for alignment.
  const uint16_t entries = uint16_t(bytes[2] | (bytes[3] << 8));
  if (!entries) return true;
  // Half the limit, so that doubling an odd count still fits.
  if (entries > kMaxPenDashes / 2) return false;
  // Dashes 5, 2, 1 are stored as 5, 2, 1, 5, 2, 1, so the second 5 falls on a gap.
  const uint16_t stored = entries % 2 ? uint16_t(2 * entries) : entries;
  if (!dashes.Allocate(uint32_t(stored) * 4)) return false;
  const double scale = (page.penScaleX + page.penScaleY) / 2;
  ByteWriter out(dashes.Data());
  for (uint16_t i = 0; i < stored; ++i) {
    const uint8_t* p = bytes + 4 + 4 * size_t(i % entries);
    const uint32_t length = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    out.U32(uint32_t(std::min<double>(std::lround(length * scale), kMaxPenDash)));
  }
  pen->dashCount = stored;
  // Points into the caller's block, which must live until the record is encoded.
  pen->dashes = dashes.Data();
  return true;
}

// The logical box a shape can touch, before clipping.
bool ShapeBox(int16_t style, int16_t count, const QZPOINT* p, Box* out) {
  if (count < 1 || !p) return false;
  switch (style) {
    case kOsRectangle:
      if (count < 2) return false;
      *out = Box{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                 std::max(p[0].y, p[1].y)};
      return true;
    // The first point gives the row in y; each later one is a run from x up to, but not including,
    // y. Row 7 with (10, 20) and (30, 35) gives columns 10 to 35 and rows 7 to 8.
    case kOsScanLines: {
      if (count < 2) return false;
      int left = 32767, right = -32768;
      for (int i = 1; i < count; ++i) {
        left = std::min<int>(left, p[i].x);
        right = std::max<int>(right, p[i].y);
      }
      *out = Box{left, p[0].y, right, p[0].y + 1};
      return true;
    }
    default: {
      // Starts inverted so that the first point sets every side. Right and bottom are exclusive,
      // hence the + 1: (2, 3) and (5, 9) give 2, 3, 6, 10.
      Box b{32767, 32767, -32768, -32768};
      for (int i = 0; i < count; ++i) {
        b.left = std::min<int>(b.left, p[i].x);
        b.top = std::min<int>(b.top, p[i].y);
        b.right = std::max<int>(b.right, p[i].x + 1);
        b.bottom = std::max<int>(b.bottom, p[i].y + 1);
      }
      *out = b;
      return true;
    }
  }
}

}  // namespace

// Pairs with CommitRecord: fill the returned bytes, then commit them. After null there is nothing
// to commit.
uint8_t* ReserveRecord(RecordPage& page, void* ctx, uint32_t bytes) { return Reserve(page, ctx, bytes); }

void CommitRecord(RecordPage& page, uint32_t bytes) {
  Commit(page, bytes);
  ++page.objects;
}

}  // namespace bandrast

using namespace bandrast;

namespace {

// Plane pixels per device pixel along one axis; 1 when either is unknown.
double PenScale(uint16_t plane, uint16_t device) { return plane && device ? double(plane) / device : 1.0; }

// The device resolution pens are sized in: the fourth argument when given
// (x in the low word, y in the high word); else the current page data of
// the driver's DeviceContext (ctx), which is where the driver keeps it.
void DeviceResolution(uint32_t argument, const void* ctx, uint16_t* x, uint16_t* y) {
  *x = uint16_t(argument), *y = uint16_t(argument >> 16);
  // An argument of 0x02580258 means 600 on both axes and is used as it is. With 0 and no context
  // both values stay 0, which PenScale turns into a factor of 1. A non-null ctx must point to a
  // DeviceContext here.
  if (argument || !ctx) return;
  const PUBLICPAGEDATA* data = static_cast<const DeviceContext*>(ctx)->pageData;
  if (data) *x = data->gdiRes[0], *y = data->gdiRes[1];
}

}  // namespace

// Without a device resolution, pens keep their widths in plane pixels.
BANDRAST_API int16_t RBOpenPage(void* handle, const PAGESTUFFtag* page, uintptr_t renderer, uint32_t deviceResolution,
                                const RBPACALLBACKS* callbacks, void* ctx, uint32_t) {
  // A null handle asks for the size of the memory that the caller must supply.
  if (!handle) return int16_t(sizeof(RecordPage));
  SweepHeld();
  Geometry geometry;
  if (!page || !callbacks || !GeometryFromPage(*page, renderer, &geometry)) return kBrBadArgument;
  // Built in the caller's memory, after the arguments are checked, so a refused call leaves that
  // memory unwritten.
  auto* state = new (handle) RecordPage{};
  state->callbacks = callbacks;
  state->geometry = geometry;
  uint16_t deviceX, deviceY;
  DeviceResolution(deviceResolution, ctx, &deviceX, &deviceY);
  // A 300 dpi plane on a 600 dpi device gives 0.5, halving pen widths.
  state->penScaleX = PenScale(page->xResolution, deviceX);
  state->penScaleY = PenScale(page->yResolution, deviceY);
  state->xResolution = page->xResolution;
  state->yResolution = page->yResolution;
  state->magic = kRecordMagic;
  return 0;
}

BANDRAST_API uint64_t RBSetHeldBudget(uint64_t bytes) { return SetHeldBudget(bytes); }

// Colours pass through unchanged, so the physical colour equals the logical one.
BANDRAST_API uint32_t RBColorInfo(void*, uint32_t colour, uint32_t* physical) {
  if (physical) *physical = colour;
  return colour;
}

BANDRAST_API int16_t RBClosePage(void* handle, void* ctx) {
  RecordPage* page = AsRecordPage(handle);
  if (!page) return kBrBadArgument;
  // Closing again does nothing and returns 0, even when the first close failed.
  if (page->closed) return 0;
  // The result is kept until the memory is given back, so a failed spool still frees the page's
  // blocks.
  const int16_t result = Spool(*page, ctx);
  FreeSegments(*page, ctx);
  ReleaseGlyphs(&page->glyphs);
  page->closed = 1;
  return result;
}

// Returns 1 when the shape is recorded or has nothing to show, and 0 when it is refused or cannot
// be stored.
BANDRAST_API int16_t RBOutput(void* handle, void* ctx, int16_t style, int16_t count, const QZPOINT* points,
                              const void* pen, const void* brush, const DRAWMODE* drawMode, const QZRECT* clip,
                              const _tagQZPENSTYLE* penStyle, const int16_t*, void*) {
  RecordPage* page = AsRecordPage(handle);
  if (!page || page->closed) return 0;
  // A scan-line series' begin and end carry nothing to draw.
  if (style == kOsBeginScanLines || style == kOsEndScanLines) return 1;
  if (!IsShapeStyle(style) || !drawMode || drawMode->Rop2 < 1 || drawMode->Rop2 > 16) return 0;
  // A null pen or brush is allowed; one that is not realised, or already released, is refused.
  if ((pen && !AsPen(pen)) || (brush && !AsBrush(brush))) return 0;
  Box box;
  if (!ShapeBox(style, count, points, &box)) return 0;
  ShapeRecord record;
  record.pen = PenFrom(AsPen(pen));
  ScopedBlock dashes(Memory{page->callbacks, ctx, nullptr});
  // Comes before the box is widened, which needs the pen's width in plane pixels.
  if (record.pen.present && !ScalePen(*page, penStyle, dashes, &record.pen)) return 0;
  // A wide pen reaches half its width beyond the points.
  if (record.pen.present && style != kOsScanLines) {
    // Width 5 adds 5 / 2 + 1 = 3 pixels on each side; the extra one covers the half lost in the
    // division.
    const int grow = record.pen.widthX / 2 + 1, growY = record.pen.widthY / 2 + 1;
    box = Box{box.left - grow, box.top - growY, box.right + grow, box.bottom + growY};
  }
  const Geometry& g = page->geometry;
  box = Intersect(box, Box{0, 0, g.width, g.height});
  if (clip) box = Intersect(box, Box{clip->left, clip->top, clip->right, clip->bottom});
  // Decided before any space is reserved, so an unseen shape adds nothing to the list.
  if (box.Empty()) return 1;  // nothing of it shows on the page

  record.style = style;
  int first, end;
  // Taken from the clipped box, so the record names only lines where the shape can show.
  LinesOfBox(g, box, &first, &end);
  record.firstLine = int16_t(first);
  record.endLine = int16_t(end);
  record.rop2 = drawMode->Rop2;
  record.bkMode = drawMode->bkMode;
  record.background = drawMode->bkColor;
  record.textColour = drawMode->TextColor;
  record.brush = BrushFrom(AsBrush(brush));
  if (clip) {
    record.hasClip = true;
    record.clip = *clip;
  }
  record.count = uint16_t(count);
  // Measured once the record's fields are set, since EncodeRecord writes the same record into
  // exactly this space.
  const size_t size = RecordSize(record);
  uint8_t* out = Reserve(*page, ctx, uint32_t(size));
  // The list is unchanged for this shape, as nothing has been committed.
  if (!out) return 0;
  EncodeRecord(record, points, out);
  Commit(*page, uint32_t(size));
  // Counted with the commit, as CommitRecord does, because the locator stores this number.
  ++page->objects;
  return 1;
}

