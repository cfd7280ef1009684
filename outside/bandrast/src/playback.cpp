// Playback: RLOpenPage reads a plane's list back from the spool file and
// sorts its objects into bands; RLRenderRPL draws one band on demand.
// Segments are cached in playback memory and re-read after compaction.
#include <algorithm>
#include <cstring>
#include <new>

#include <nt/file.h>

#include "bytes.h"
#include "image_taps.h"
#include "ink.h"
#include "locator.h"
#include "pages.h"
#include "painter.h"
#include "pens.h"
#include "band24.h"
#include "image_record.h"
#include "image_render.h"
#include "image24.h"
#include "raster.h"
#include "records.h"
#include "shape_record.h"
#include "text_out.h"

namespace bandrast {

// The magic number tells an open page from one that failed to open or was closed, as both clear
// it.
PlayPage* AsPlayPage(void* handle) {
  auto* page = static_cast<PlayPage*>(handle);
  return page && page->magic == kPlayMagic ? page : nullptr;
}

namespace {

constexpr uint32_t kMaxSegmentBytes = 1u << 24;

template <typename T>
T* Array(const Block& block) {
  return reinterpret_cast<T*>(block.data);
}

// The page itself is named as owner of its allocations.
Memory PlayMemory(PlayPage& page) { return Memory{page.callbacks, page.ctx, &page}; }

bool ReadAt(void* file, uint32_t offset, uint8_t* out, uint32_t bytes) {
  LONG high = 0;
  // 0xFFFFFFFF may also be a valid low half of a position, so the last error is cleared first and
  // decides. Passing the high half lets offsets of 2 GiB and more count forward instead of as
  // negative moves.
  SetLastError(NO_ERROR);
  if (SetFilePointer(file, LONG(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return false;
  DWORD read = 0;
  // Fewer bytes than asked for, as at the end of the file, count as a failure.
  return ReadFile(file, out, bytes, &read, nullptr) && read == bytes;
}

// Gives back whatever the page holds, also after an open that stopped halfway: blocks not yet
// allocated are empty and Release skips them. The segment caches go before the table that lists
// them, and the taps cache empties itself before its own block goes.
void ClosePlayback(PlayPage& page) {
  const Memory memory = PlayMemory(page);
  for (uint32_t i = 0; i < page.segmentCount && page.segments.data; ++i)
    Release(memory, &Array<PlaySegment>(page.segments)[i].cache);
  for (Block* b : {&page.segments, &page.pieces, &page.objects, &page.bandStart, &page.bandItems})
    Release(memory, b);
  page.segmentCount = page.pieceCount = page.objectCount = 0;
  EndPlay(page.held);
  page.held = nullptr;
  if (page.imageTaps.data) reinterpret_cast<TapsCache*>(page.imageTaps.data)->Release(memory);
  Release(memory, &page.imageTaps);
  ReleaseGlyphs(&page.glyphs);
  delete page.renderer24;
  page.renderer24 = nullptr;
}

// The page's cache of image taps; null without memory, when each image
// works its taps out alone.
TapsCache* ImageTaps(PlayPage& page) {
  if (!page.imageTaps.data) {
    if (!Allocate(PlayMemory(page), sizeof(TapsCache), &page.imageTaps)) return nullptr;
    // The cache is constructed inside the driver's block, so its destructor is not run by freeing
    // that block; ClosePlayback calls its Release first.
    return new (page.imageTaps.data) TapsCache;
  }
  return std::launder(reinterpret_cast<TapsCache*>(page.imageTaps.data));
}

// The segment's bytes, read back from the spool when not cached.
int16_t LoadSegment(PlayPage& page, uint32_t index, const uint8_t** out) {
  // Pinned before anything is allocated, because the driver may call RLCompact during the
  // allocation. The pin moves with the next load, so a caller should use the bytes it got only
  // until then.
  page.pinned = int32_t(index);
  PlaySegment& segment = Array<PlaySegment>(page.segments)[index];
  // Held bytes are used where they lie; they take no cache and no reading from the spool.
  if (segment.held) {
    *out = segment.held;
    return 0;
  }
  if (!segment.cache.data) {
    Block block;
    if (!Allocate(PlayMemory(page), segment.length, &block)) return kBrNoMemory;
    // Compaction during the allocation may have run; the segment table
    // itself never moves.
    uint32_t at = 0;
    for (uint32_t k = 0; k < segment.pieces; ++k) {
      const Piece& piece = Array<Piece>(page.pieces)[segment.firstPiece + k];
      if (!ReadAt(page.spoolFile, piece.offset, block.data + at, piece.length)) {
        Release(PlayMemory(page), &block);
        return kBrSpoolRead;
      }
      at += piece.length;
    }
    // The block enters the table only once all its pieces are read, so a failed read leaves the
    // segment uncached.
    Array<PlaySegment>(page.segments)[index].cache = block;
  }
  *out = Array<PlaySegment>(page.segments)[index].cache.data;
  return 0;
}

int16_t ReadLocator(PlayPage& page, uint32_t offset, const Geometry& expected, ScopedBlock& locator,
                    LocatorHeader* header) {
  uint8_t head[kLocatorHeader];
  // The header is read first on its own, as it tells how long the whole locator is. A list
  // recorded for another geometry is refused before any further memory is asked for.
  if (!ReadAt(page.spoolFile, offset, head, sizeof head)) return kBrSpoolRead;
  if (!ReadLocatorHeader(head, sizeof head, header) || !SameGeometry(header->geometry, expected))
    return kBrCorruptList;
  if (!locator.Allocate(header->length)) return kBrNoMemory;
  if (!ReadAt(page.spoolFile, offset, locator.Data(), header->length)) return kBrSpoolRead;
  return 0;
}

// Fills the segment and piece tables from the locator and checks that they agree with each other.
// What it has allocated when it fails stays with the page, for ClosePlayback to release.
int16_t TakeLocator(PlayPage& page, const uint8_t* data, const LocatorHeader& header) {
  const Memory memory = PlayMemory(page);
  // Two readers run side by side, one over the 8-byte segment entries and one over what follows:
  // with 3 segments the second starts at byte 40 + 24 = 64.
  ByteReader segments(data + kLocatorHeader, size_t(header.segments) * 8);
  ByteReader rest(data + kLocatorHeader + size_t(header.segments) * 8,
                  header.length - kLocatorHeader - size_t(header.segments) * 8);
  const uint32_t pieces = rest.U32();
  if (!rest.Ok() || LocatorSize(header.segments, pieces) != header.length) return kBrCorruptList;
  if (!Allocate(memory, header.segments * uint32_t(sizeof(PlaySegment)), &page.segments) ||
      !Allocate(memory, pieces * uint32_t(sizeof(Piece)), &page.pieces))
    return kBrNoMemory;
  // The counts are set only when both tables exist, so closing after a failed allocation walks no
  // segments.
  page.segmentCount = header.segments;
  page.pieceCount = pieces;
  // A list gone from memory (its page played from another file, or its
  // process ended) cannot be drawn.
  if (header.heldKey && !(page.held = BeginPlay(header.heldKey, page.spoolFile))) return kBrSpoolRead;
  for (uint32_t k = 0; k < pieces; ++k) {
    Piece& p = Array<Piece>(page.pieces)[k];
    p.offset = rest.U32();
    p.length = rest.U32();
    // An empty piece or one above the recorder's largest write is refused.
    if (!p.length || p.length > kMaxWrite) return kBrCorruptList;
  }
  uint32_t nextPiece = 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < header.segments; ++i) {
    PlaySegment& s = Array<PlaySegment>(page.segments)[i];
    s.length = segments.U32();
    s.pieces = segments.U32();
    s.firstPiece = nextPiece;
    // nextPiece does not pass pieces, so this subtraction cannot wrap, as adding the two counts
    // might.
    if (!s.length || s.length > kMaxSegmentBytes || s.pieces > pieces - nextPiece) return kBrCorruptList;
    if (!s.pieces) {
      // A segment without pieces must be found at the same index in the held list, with the same
      // number of bytes used.
      const HeldSegment* h = page.held && i < page.held->segments.size() ? &page.held->segments[i] : nullptr;
      if (!h || !h->data || h->used != s.length) return kBrCorruptList;
      s.held = h->data;
      total += s.length;
      continue;
    }
    uint64_t sum = 0;
    for (uint32_t k = 0; k < s.pieces; ++k) sum += Array<Piece>(page.pieces)[nextPiece + k].length;
    // Reading a segment fills a block of its stated length piece by piece, so a different sum
    // would run past the block or leave its end unfilled.
    if (sum != s.length) return kBrCorruptList;
    nextPiece += s.pieces;
    total += s.length;
  }
  // Each piece must belong to a segment. An object count too large for the bytes present, at
  // kRecordPrefix bytes a record, is refused before a table is sized by it.
  if (nextPiece != pieces || uint64_t(header.objects) * kRecordPrefix > total) return kBrCorruptList;
  return 0;
}

void BandsOf(const Geometry& g, const ObjectRef& o, int* first, int* last) {
  *first = std::clamp(o.firstLine / g.bandHeight, 0, g.bands - 1);
  *last = std::clamp((o.endLine - 1) / g.bandHeight, 0, g.bands - 1);
}

// Walks every record once: checks it, notes where it is and which bands it
// touches, then fills each band's list in drawing order.
int16_t IndexObjects(PlayPage& page, uint32_t objects) {
  const Memory memory = PlayMemory(page);
  const Geometry& g = page.geometry;
  if (!Allocate(memory, objects * uint32_t(sizeof(ObjectRef)), &page.objects) ||
      !Allocate(memory, (uint32_t(g.bands) + 1) * 4, &page.bandStart))
    return kBrNoMemory;
  uint32_t* start = Array<uint32_t>(page.bandStart);
  uint32_t found = 0;
  uint64_t entries = 0;
  for (uint32_t i = 0; i < page.segmentCount; ++i) {
    const uint8_t* data;
    if (const int16_t r = LoadSegment(page, i, &data)) return r;
    const uint32_t length = Array<PlaySegment>(page.segments)[i].length;
    for (uint32_t at = 0; at < length;) {
      RecordSpan record;
      // The count is tested before the entry is written, so surplus records cannot run past the
      // object table.
      if (found == objects || !CheckRecord(data + at, length - at, &record))
        return kBrCorruptList;
      const uint32_t size = record.length;
      const int16_t firstLine = record.firstLine, endLine = record.endLine;
      if (firstLine < 0 || endLine > g.Lines() || firstLine >= endLine) return kBrCorruptList;
      ObjectRef& o = Array<ObjectRef>(page.objects)[found++];
      o = ObjectRef{i, at, firstLine, endLine};
      int first, last;
      BandsOf(g, o, &first, &last);
      // Counted one place up, so that the running sum below turns counts into starts. This relies
      // on the block arriving zero-filled.
      for (int b = first; b <= last; ++b) ++start[b + 1];
      entries += uint32_t(last - first + 1);
      at += size;
    }
  }
  // No segment's bytes are in use from here on, so compaction may take any cache during the
  // allocations below.
  page.pinned = -1;
  if (found != objects || entries > 0x3FFFFFFF) return kBrCorruptList;
  // Counts of 2, 0 and 3 for three bands give starts 0, 2, 2 and 5; equal neighbours mark an empty
  // band.
  for (int b = 0; b < g.bands; ++b) start[b + 1] += start[b];
  if (!Allocate(memory, uint32_t(entries) * 4 + 4, &page.bandItems)) return kBrNoMemory;
  ScopedBlock fill(memory);
  if (!fill.Allocate(uint32_t(g.bands) * 4)) return kBrNoMemory;
  uint32_t* next = reinterpret_cast<uint32_t*>(fill.Data());
  for (uint32_t k = 0; k < objects; ++k) {
    int first, last;
    BandsOf(g, Array<ObjectRef>(page.objects)[k], &first, &last);
    // Objects are taken in list order, so each band's entries keep the order in which they were
    // recorded.
    for (int b = first; b <= last; ++b) Array<uint32_t>(page.bandItems)[start[b] + next[b]++] = k;
  }
  page.objectCount = objects;
  return 0;
}

// Paints the spans of one shape into the band.
class BandSink : public SpanSink {
 public:
  BandSink(const Geometry& g, const QZBITMAP& band, int firstLine, uint8_t* scratch, int scratchPixels,
           Renderer24* external)
      : g_(g), band_(band), firstLine_(firstLine), scratch_(scratch), pixels_(scratchPixels), external_(external) {}

  // Must be called before the first Span. The ink is kept by address and has to live as long as
  // spans are painted with it.
  void Use(const Ink* ink, uint8_t rop) {
    ink_ = ink;
    rop_ = rop;
    // A solid ink's values once, for every run it paints; its rows are
    // filled only for a painter that reads them (the plug-in takes the
    // colour itself, and a page of small shapes changes ink for each).
    solid_ = ink && !ink->Patterned();
    solidRows_ = false;
    if (solid_) {
      uint8_t m;
      ink->Sample(0, 0, 1, solidValues_, &m);
    }
  }
  bool Painted() const { return painted_; }

  void Span(int y, int x0, int x1) override {
    // Long spans are cut to the scratch size: 2500 pixels with room for 1024 go as 1024, 1024 and
    // 452.
    for (int x = x0; x < x1; x += pixels_) Piece(y, x, std::min(x1 - x, pixels_));
  }

  // A run of at most Pixels() pixels of the given values, without a mask.
  void Values(int y, int x0, int n, const uint8_t* const planes[3]) {
    Run(y, x0, n, planes, scratch_ + 4 * size_t(pixels_));
    painted_ = true;
  }
  int Pixels() const { return pixels_; }
  int FirstLine() const { return firstLine_; }
  void MarkPainted() { painted_ = true; }

 private:
  void Run(int y, int x, int n, const uint8_t* const planes[3], uint8_t* work) {
    if (!g_.rotated) {
      if (external_) external_->Run(y - firstLine_, x, n, planes, rop_);
      else PaintRun(g_.format, band_, y - firstLine_, x, n, planes, rop_, work);
      return;
    }
    // A run across a rotated page is a column of the band.
    for (int i = 0; i < n; ++i) {
      const uint8_t* pixel[3] = {planes[0] + i, planes[1] + i, planes[2] + i};
      if (external_) external_->Run(g_.width - 1 - (x + i) - firstLine_, y, 1, pixel, rop_);
      else PaintRun(g_.format, band_, g_.width - 1 - (x + i) - firstLine_, y, 1, pixel, rop_, work);
    }
  }

  uint8_t* SolidRow(int plane) const {
    // The scratch holds three rows of values and the mask, then the painter's work area, then
    // three solid rows. Lying behind the work area, the solid rows survive from run to run.
    return scratch_ + 4 * size_t(pixels_) + Band24ScratchBytes(size_t(pixels_)) + size_t(plane) * pixels_;
  }

  void Piece(int y, int x0, int n) {
    uint8_t* values = scratch_;
    // Values and mask are packed by this run's n, not by the full scratch width, so plane p starts
    // at p * n.
    uint8_t* mask = scratch_ + 3 * size_t(n);
    uint8_t* work = mask + n;
    if (solid_) {
      painted_ = true;
      if (external_ && !g_.rotated) {
        external_->Solid(y - firstLine_, x0, n, solidValues_, rop_);
        return;
      }
      // The rows are filled over their whole width at the first run that needs them, so later runs
      // of any length reuse them until the ink changes.
      if (!solidRows_) {
        for (int p = 0; p < 3; ++p) std::memset(SolidRow(p), solidValues_[p], size_t(pixels_));
        solidRows_ = true;
      }
      const uint8_t* planes[3] = {SolidRow(0), SolidRow(1), SolidRow(2)};
      Run(y, x0, n, planes, work);
      return;
    }
    ink_->Sample(y, x0, n, values, mask);
    for (int i = 0; i < n;) {
      if (!mask[i]) {
        ++i;
        continue;
      }
      int end = i + 1;
      // Neighbouring pixels under the mask are joined into one run on an upright page. On a
      // rotated page they would be painted one at a time anyway.
      if (!g_.rotated)
        while (end < n && mask[end]) ++end;
      const uint8_t* planes[3] = {values + i, values + n + i, values + 2 * n + i};
      Run(y, x0 + i, end - i, planes, work);
      painted_ = true;
      i = end;
    }
  }

  const Geometry& g_;
  const QZBITMAP& band_;
  int firstLine_;
  uint8_t* scratch_;
  int pixels_;
  const Ink* ink_ = nullptr;
  Renderer24* external_;
  uint8_t rop_ = 0xAA;
  bool solid_ = false;
  uint8_t solidValues_[3] = {};
  bool solidRows_ = false;  // the solid rows hold solidValues_
  bool painted_ = false;
};

// Text in one colour at a time through the shapes' band sink, with the
// colour's ink: a tone a 1-bit plane cannot hold is dithered as a shape's.
class TextBandSink : public TextSink {
 public:
  TextBandSink(Format format, BandSink& sink) : format_(format), sink_(sink) {}
  void UseColour(uint32_t colour) override {
    ink_.Solid(format_, colour);
    // Value 13 is the copy, so text replaces what lies under it. The band sink keeps the address
    // of ink_, so this object must live while the text is drawn.
    sink_.Use(&ink_, Rop2Code(13));
  }
  void Span(int y, int x0, int x1) override { sink_.Span(y, x0, x1); }

 private:
  Format format_;
  BandSink& sink_;
  Ink ink_;
};

int16_t DrawTextRecord(PlayPage& page, const uint8_t* data, uint32_t available, const Box& window, BandSink& sink) {
  TextRecord record;
  uint32_t size;
  if (!DecodeTextRecord(data, available, &record, &size)) return kBrCorruptList;
  // The glyph cache comes from the ordinary heap and is kept for later text on the page, until
  // ClosePlayback lets it go.
  if (!page.glyphs) page.glyphs = new (std::nothrow) GlyphCache();
  if (!page.glyphs) return kBrNoMemory;
  TextBandSink text(page.geometry.format, sink);
  DrawText(record, window, *page.glyphs, text);
  return 0;
}

// One-pixel outlines: through the external renderer's line primitive when
// the plane has one.
void Outline(PlayPage& page, const Box& window, const PointList& points, bool closed, uint32_t colour, uint8_t rop,
             BandSink& sink) {
  if (!page.renderer24) {
    Polyline(window, points, closed, sink);
    return;
  }
  uint8_t planes[3];
  ColourToPlanes(page.geometry.format, colour, planes);
  // The first plane goes in the lowest byte: values 0x11, 0x22, 0x33 pack to 0x332211.
  const uint32_t value = planes[0] | (planes[1] << 8) | (uint32_t(planes[2]) << 16);
  // The external renderer may paint past the sink, so the sink is told; otherwise RLRenderRPL
  // could answer that the band is blank.
  if (page.renderer24->Polyline(page.geometry, sink.FirstLine(), window, points, closed, value, rop, sink))
    sink.MarkPainted();
}

// A shape whose pen has width or dashes: the area first, less what the
// stroke paints, then the dashes and, in opaque mode, the gaps.
int16_t DrawStroked(PlayPage& page, const ShapeRecord& r, const Box& window, BandSink& sink, const Ink* area,
                    const Ink& outline, uint8_t rop) {
  const Memory memory = PlayMemory(page);
  const Geometry& g = page.geometry;
  const PointList points{r.points, r.count};
  const bool opaque = r.bkMode == 2;
  Stroke stroke;
  Box box;
  if (r.style == kOsRectangle) {
    const QZPOINT a = r.Point(0), b = r.Point(1);
    // The corners may come in any order; sorting them gives left <= right and top <= bottom.
    box = Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (!stroke.Frame(memory, r.pen, box)) return kBrNoMemory;
  } else if (!stroke.Path(memory, r.pen, points, r.style == kOsWindPolygon || r.style == kOsAltPolygon)) {
    return kBrNoMemory;
  }
  if (area) {
    sink.Use(area, rop);
    // In opaque mode the area also leaves out the gaps, which are painted below in the background
    // colour. Otherwise a wide pen's gaps stay part of the area and show its ink.
    OutsideStroke outside(stroke, opaque, sink);
    if (!outside.Make(memory)) return kBrNoMemory;
    if (r.style == kOsRectangle) {
      const bool thin = r.pen.widthX <= 1 && r.pen.widthY <= 1;
      // A thin stroke cuts nothing out of a fill, so the rectangle is drawn in by one pixel on
      // each side: columns 10 to 20 become 11 to 19.
      FillBox(window, thin ? Box{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1} : box, outside);
    } else if (r.count >= 3) {
      ScopedBlock crossings(memory);
      // Room for one 32-bit crossing per point of the polygon.
      if (!crossings.Allocate(uint32_t(r.count) * 4)) return kBrNoMemory;
      FillPolygon(window, points, r.style == kOsWindPolygon, reinterpret_cast<int32_t*>(crossings.Data()), outside);
    }
  }
  sink.Use(&outline, rop);
  stroke.Draw(window, StrokePart::Dashes, sink);
  if (opaque) {
    Ink gaps;
    gaps.Solid(g.format, r.background);
    sink.Use(&gaps, rop);
    stroke.Draw(window, StrokePart::Gaps, sink);
  }
  return 0;
}

int16_t DrawShape(PlayPage& page, const ShapeRecord& r, const Box& bandWindow, BandSink& sink) {
  Box window = bandWindow;
  if (r.hasClip) window = Intersect(window, Box{r.clip.left, r.clip.top, r.clip.right, r.clip.bottom});
  if (window.Empty()) return 0;
  const Memory memory = PlayMemory(page);
  const Geometry& g = page.geometry;
  const uint8_t rop = Rop2Code(r.rop2);
  // Without pen and brush only the operation draws (black, white, invert).
  const bool neither = !r.pen.present && !r.brush.present;
  Ink area, outline;
  const bool hasArea = r.brush.present || neither;
  if (r.brush.present) {
    if (!area.FromBrush(memory, g, r.brush, r.bkMode, r.background, r.textColour)) return kBrNoMemory;
  } else {
    area.Solid(g.format, 0);
  }
  const bool nullPen = r.pen.present && r.pen.style == 5;
  // With neither pen nor brush, only polylines use the outline; the other shapes are covered by
  // their area, so a rectangle is filled right to its edge.
  const bool hasOutline = (r.pen.present && !nullPen) || (neither && (r.style == kOsPolyline || r.style == kOsDriverPolyline));
  outline.Solid(g.format, r.pen.present ? r.pen.colour : 0);
  const PointList points{r.points, r.count};
  // Scan lines have no path to stroke, so a wide or dashed pen does not matter to them.
  if (r.style != kOsScanLines && Stroke::Needed(r.pen)) {
    const bool polyline = r.style == kOsPolyline || r.style == kOsDriverPolyline;
    // A polyline encloses nothing, so it is passed on without an area even when a brush is
    // present.
    return DrawStroked(page, r, window, sink, hasArea && !polyline ? &area : nullptr, outline, rop);
  }

  switch (r.style) {
    case kOsRectangle: {
      const QZPOINT a = r.Point(0), b = r.Point(1);
      const Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      if (hasOutline) {
        if (hasArea) {
          sink.Use(&area, rop);
          // The inside stops one pixel short of the frame. Under an inverting code, a pixel
          // painted by both would be turned back.
          FillBox(window, Box{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, sink);
        }
        sink.Use(&outline, rop);
        FrameBox(window, box, sink);
      } else if (hasArea) {
        sink.Use(&area, rop);
        FillBox(window, box, sink);
      }
      return 0;
    }
    case kOsScanLines: {
      if (nullPen && !r.brush.present) return 0;
      // The brush wins; with a pen alone the runs take the pen's colour.
      sink.Use(r.brush.present || neither ? &area : &outline, rop);
      const int y = r.Point(0).y;
      for (size_t i = 1; i < r.count; ++i) {
        // Point 0 gives only the row. In the others x is the start and y the end of a run: (10,
        // 20) covers columns 10 to 19.
        const QZPOINT run = r.Point(i);
        FillBox(window, Box{run.x, y, run.y, y + 1}, sink);
      }
      return 0;
    }
    case kOsPolyline:
    case kOsDriverPolyline:
      if (hasOutline) {
        sink.Use(&outline, rop);
        Outline(page, window, points, false, r.pen.present ? r.pen.colour : 0, rop, sink);
      }
      return 0;
    default: {  // polygons
      // Fewer than three points enclose no area, though their outline is still drawn.
      if (hasArea && r.count >= 3) {
        ScopedBlock crossings(memory);
        if (!crossings.Allocate(uint32_t(r.count) * 4)) return kBrNoMemory;
        sink.Use(&area, rop);
        FillPolygon(window, points, r.style == kOsWindPolygon, reinterpret_cast<int32_t*>(crossings.Data()), sink);
      }
      if (hasOutline) {
        sink.Use(&outline, rop);
        Outline(page, window, points, true, r.pen.present ? r.pen.colour : 0, rop, sink);
      }
      return 0;
    }
  }
}

}  // namespace

}  // namespace bandrast

using namespace bandrast;

// Opens a page in memory the driver provides. A null handle only asks how much memory that is.
// Otherwise the locator at spoolOffset is read, the tables are built from it, and each record is
// checked and sorted into its bands.
BANDRAST_API int16_t RLOpenPage(void* handle, const PAGESTUFFtag* descriptor, uintptr_t renderer, uint32_t,
                                const RBPACALLBACKS* callbacks, void* ctx, void* spoolFile, uint32_t spoolOffset) {
  if (!handle) return int16_t(sizeof(PlayPage));
  SweepHeld();
  Geometry geometry;
  if (!descriptor || !callbacks || !spoolFile || !GeometryFromPage(*descriptor, renderer, &geometry))
    return kBrBadArgument;
  // Starting from an all-empty page lets ClosePlayback run after a failure at any later step.
  auto* page = new (handle) PlayPage{};
  page->callbacks = callbacks;
  page->ctx = ctx;
  page->spoolFile = spoolFile;
  page->geometry = geometry;
  page->pinned = -1;
  // Set before the first allocation, since RLCompact ignores a handle without it.
  page->magic = kPlayMagic;
  int16_t result = 0;
  // Here the renderer argument is the address of a UTF-16 name rather than a number.
  if (IsExternalRenderer(renderer)) {
    page->renderer24 = Renderer24::Load(reinterpret_cast<const char16_t*>(renderer));
    if (!page->renderer24) result = kBrUnsupported;
  }
  if (!result) {
    ScopedBlock locator(PlayMemory(*page));
    LocatorHeader header;
    result = ReadLocator(*page, spoolOffset, geometry, locator, &header);
    if (!result) result = TakeLocator(*page, locator.Data(), header);
    if (!result) result = IndexObjects(*page, header.objects);
  }
  if (result) {
    ClosePlayback(*page);
    // With the magic gone, the other calls refuse this handle.
    page->magic = 0;
  }
  return result;
}

// Draws one band, counted from 1. Answers 0 when something was painted, 1 when the band stayed
// blank, and an error code otherwise.
BANDRAST_API int16_t RLRenderRPL(void* handle, uint16_t band, _tagQZBITMAP* bitmap, uint32_t, uint16_t lastRow) {
  PlayPage* page = AsPlayPage(handle);
  if (!page) return kBrBadArgument;
  const Geometry& g = page->geometry;
  if (band < 1 || band > g.bands) return kBrBadArgument;
  if (!bitmap || !BandMatches(*bitmap, g.format)) return kBrBadBand;
  // lastRow is inclusive, so 127 means 128 rows, but no more than the bitmap holds.
  const int rows = std::min<int>(lastRow + 1, bitmap->height);
  const int firstLine = (band - 1) * g.bandHeight;
  const uint32_t* start = Array<uint32_t>(page->bandStart);
  // A band without entries is answered at once, leaving the bitmap untouched.
  if (start[band - 1] == start[band]) return 1;

  Box window = Intersect(BoxOfLines(g, firstLine, firstLine + rows), Box{0, 0, g.width, g.height});
  // On a rotated page the page's rows run across the band, so the bitmap's width limits the bottom
  // instead of the right.
  if (g.rotated) window.bottom = std::min(window.bottom, int(bitmap->width));
  else window.right = std::min(window.right, int(bitmap->width));
  const int pixels = std::max<int>(1, std::min<int>(1024, std::max(window.right - window.left, 1)));
  ScopedBlock scratch(PlayMemory(*page));
  // Runs' values and mask, render24's scratch, and a solid ink's values.
  if (!scratch.Allocate(uint32_t(7 * pixels + Band24ScratchBytes(size_t(pixels))))) return kBrNoMemory;
  BandSink sink(g, *bitmap, firstLine, scratch.Data(), pixels, page->renderer24);
  // The plug-in draws into the DeviceContext's colour band.
  struct External {
    Renderer24* r;
    // Ends the external renderer's band on each return from here on, errors and a failed Begin
    // included.
    ~External() {
      if (r) r->End();
    }
  } external{page->renderer24};
  if (external.r && !external.r->Begin(page->ctx, bitmap)) return kBrBadBand;

  int16_t result = 0;
  bool imagePainted = false;
  for (uint32_t k = start[band - 1]; k < start[band] && !result; ++k) {
    const ObjectRef o = Array<ObjectRef>(page->objects)[Array<uint32_t>(page->bandItems)[k]];
    const uint8_t* data;
    // The bytes are good for this object only: loading the next one's segment moves the pin, and
    // compaction may then drop this one.
    if ((result = LoadSegment(*page, o.segment, &data))) break;
    const uint32_t length = Array<PlaySegment>(page->segments)[o.segment].length;
    if (o.offset < length && ReadI16(data + o.offset) == int16_t(kTextKind)) {
      result = DrawTextRecord(*page, data + o.offset, length - o.offset, window, sink);
      continue;
    }
    uint32_t size;
    if (o.offset < length && RecordKind(data + o.offset, length - o.offset) == kImageKind) {
      ImageRecord image;
      bool painted = false;
      if (!DecodeImageRecord(data + o.offset, length - o.offset, &image, &size)) {
        result = kBrCorruptList;
        break;
      }
      TapsCache* taps = ImageTaps(*page);
      // The external renderer gets the first try at an image; when it declines, DrawImage paints
      // into the bitmap instead.
      if (page->renderer24 &&
          DrawImage24(*page->renderer24, PlayMemory(*page), taps, g, image, window, *bitmap, firstLine, &result)) {
        imagePainted = true;
        continue;
      }
      result = DrawImage(PlayMemory(*page), taps, g, image, window, *bitmap, firstLine, &painted);
      imagePainted = imagePainted || painted;
      continue;
    }
    ShapeRecord record;
    if (o.offset >= length || !DecodeRecord(data + o.offset, length - o.offset, &record, &size)) {
      result = kBrCorruptList;
      break;
    }
    result = DrawShape(*page, record, window, sink);
  }
  page->pinned = -1;
  if (result) return result;
  return sink.Painted() || imagePainted ? 0 : 1;
}

// Frees what the page owns but not the handle's own memory, which the driver allocated.
BANDRAST_API int16_t RLClosePage(void* handle) {
  PlayPage* page = AsPlayPage(handle);
  if (!page) return kBrBadArgument;
  ClosePlayback(*page);
  page->magic = 0;
  return 0;
}

// Called when the driver wants memory back. Drops cached segments from the first on until enough
// bytes are freed; LoadSegment reads them from the spool again when needed. The answer is 0 even
// when less was freed.
BANDRAST_API int16_t RLCompact(void* ctx, void* handle, uint32_t bytesWanted) {
  PlayPage* page = AsPlayPage(handle);
  if (!page || !page->segments.data) return 0;
  Memory memory = PlayMemory(*page);
  // The context of this call, when given, takes the place of the one stored at opening.
  if (ctx) memory.ctx = ctx;
  uint32_t freed = 0;
  for (uint32_t i = 0; i < page->segmentCount && freed < bytesWanted; ++i) {
    PlaySegment& s = Array<PlaySegment>(page->segments)[i];
    // Held segments have no cache, so they are passed over here together with the one being drawn
    // from.
    if (!s.cache.data || int32_t(i) == page->pinned) continue;
    freed += s.cache.size;
    Release(memory, &s.cache);
  }
  return 0;
}
