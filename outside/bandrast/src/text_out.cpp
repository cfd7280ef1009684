/*
 * Covers both ends of a text call. RBNTTextOut decodes the packet, lays it out for the page, works
 * out which lines it touches and appends a record; DrawText later paints such a record into one
 * band as horizontal spans. Both ask the glyph cache with the same sizes, escapement and index, so
 * the box found at recording time fits what is drawn.
 */
#include "text_out.h"

#include <algorithm>
#include <new>
#include <string>

#include "kmhalf_text.h"
#include "pages.h"
#include "text_layout.h"

namespace bandrast {

// Clears the caller's pointer too, so a second call does nothing.
void ReleaseGlyphs(GlyphCache** glyphs) {
  delete *glyphs;
  *glyphs = nullptr;
}

void DrawText(const TextRecord& r, const Box& bandWindow, GlyphCache& cache, TextSink& sink) {
  Box window = bandWindow;
  if (r.hasClip) window = Intersect(window, Box{r.clip.left, r.clip.top, r.clip.right, r.clip.bottom});
  if (window.Empty()) return;
  // The box is filled before the glyphs so that they lie on top, and it is painted even if the
  // font then fails to open.
  if (r.opaque) {
    sink.UseColour(r.background);
    FillBox(window, Box{r.box.left, r.box.top, r.box.right, r.box.bottom}, sink);
  }
  const int font = cache.Open(FontFile{std::string(reinterpret_cast<const char*>(r.path), r.pathLength), r.faceIndex});
  if (font < 0) return;
  sink.UseColour(r.foreground);
  for (uint32_t i = 0; i < r.glyphCount; ++i) {
    const PlacedGlyph placed = r.Glyph(i);
    const GlyphBitmap* g = cache.Glyph(font, r.sizeX64, r.sizeY64, r.escapement, placed.index);
    if (!g || !g->width || !g->rows) continue;
    const int64_t left = int64_t(placed.x) + g->left, top = int64_t(placed.y) - g->top;
    const int64_t y0 = std::max<int64_t>(top, window.top), y1 = std::min<int64_t>(top + g->rows, window.bottom);
    const int64_t x0 = std::max<int64_t>(left, window.left), x1 = std::min<int64_t>(left + g->width, window.right);
    if (y0 >= y1 || x0 >= x1) continue;
    // Columns within the bitmap: with left 10 and a window starting at 13, drawing starts at
    // column 3.
    const int gx0 = int(x0 - left), gx1 = int(x1 - left);
    for (int64_t y = y0; y < y1; ++y) {
      const int gy = int(y - top);
      const uint8_t* row = g->bits + size_t(gy) * g->pitch;
      for (int x = gx0; x < gx1;) {
        // A zero byte is skipped whole only from its first bit. The step may pass gx1, which just
        // ends the loop.
        if (!row[x >> 3] && !(x & 7)) {
          x += 8;
          continue;
        }
        if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) {
          ++x;
          continue;
        }
        // The highest bit is the leftmost pixel, and `end` is exclusive: a byte 0x60 gives one
        // span over columns 1 to 3.
        int end = x + 1;
        while (end < gx1 && ((row[end >> 3] >> (7 - (end & 7))) & 1)) ++end;
        sink.Span(int(y), int(left + x), int(left + end));
        x = end;
      }
    }
  }
}

}  // namespace bandrast

using namespace bandrast;

BANDRAST_API int16_t RBNTTextOut(void* handle, void* ctx, uintptr_t, const void* textPacket,
                                 const uint32_t* deviceResolution, const char16_t*, const QZRECT* clip) {
  RecordPage* page = AsRecordPage(handle);
  if (!page || page->closed || !textPacket || !deviceResolution) return 0;
  // The fixed part's own length bounds every read: the driver consumed that
  // many bytes of the packet before it handed it on.
  const auto* bytes = static_cast<const uint8_t*>(textPacket);
  const uint32_t length = kmhalf::text_detail::Le32(bytes + 4);
  const auto text = kmhalf::DecodeTextPacket(bytes, length);
  if (!text) return 0;
  // Made at the page's first text and kept there for later calls.
  if (!page->glyphs) page->glyphs = new (std::nothrow) GlyphCache();
  if (!page->glyphs) return 0;
  // The low half is x, the high half y: 0x012C0258 means 600 by 300.
  const Resolution device{*deviceResolution & 0xFFFF, *deviceResolution >> 16};
  LaidText laid;
  if (!LayOutText(*text, device, Resolution{page->xResolution, page->yResolution}, clip, *page->glyphs, &laid))
    return 0;
  const Geometry& g = page->geometry;
  // Cut to the page and the clip first, so that only lines where something can show are counted.
  Box box = Intersect(laid.covered, Box{0, 0, g.width, g.height});
  const TextRecord& r = laid.record;
  if (r.hasClip) box = Intersect(box, Box{r.clip.left, r.clip.top, r.clip.right, r.clip.bottom});
  if (box.Empty()) return 1;  // nothing of it shows on the page
  int first, end;
  LinesOfBox(g, box, &first, &end);
  // Lines and glyph count must be filled in before the record is measured and encoded.
  laid.record.firstLine = int16_t(first);
  laid.record.endLine = int16_t(end);
  laid.record.glyphCount = uint32_t(laid.glyphs.size());
  const size_t size = TextRecordSize(laid.record);
  if (size > 0x7FFFFFFF) return 0;
  uint8_t* out = ReserveRecord(*page, ctx, uint32_t(size));
  if (!out) return 0;
  // `laid` must still be alive here, since the record's path points into it. The commit comes
  // last, with the size that was reserved.
  EncodeTextRecord(laid.record, laid.glyphs, out);
  CommitRecord(*page, uint32_t(size));
  return 1;
}
