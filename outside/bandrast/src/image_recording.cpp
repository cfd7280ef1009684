// RBStretchDIBits: an image recorded as strips of its own source rows.
//
// Rectangles: a negative width or height spans [start + size, start); the
// image is mirrored along an axis when the destination's and the source's
// sizes there differ in sign. Source y counts rows from the bottom of the
// bitmap. The source rectangle is cut to the bitmap: destination pixels
// whose centre maps outside it are not drawn, and the scale stays that of
// the whole rectangles.
#include <algorithm>

#include "dib.h"
#include "image_record.h"
#include "pages.h"
#include "realized.h"
#include "rle.h"

namespace bandrast {

namespace {

// Source bytes a strip holds at most (a single row or column may hold more).
constexpr uint64_t kStripBytes = 96 * 1024;
// Source pixels kept around a strip for resolution synthesis' context.
constexpr int32_t kResSynMargin = 3;

Axis MakeAxis(int32_t dest, int32_t destSize, int32_t src, int32_t srcSize, int32_t limit) {
  Axis a;
  a.d0 = std::min(dest, dest + destSize);
  a.d1 = std::max(dest, dest + destSize);
  a.s0 = std::min(src, src + srcSize);
  a.s1 = std::max(src, src + srcSize);
  a.v0 = std::max(a.s0, 0);
  a.v1 = std::min(a.s1, limit);
  a.mirror = (destSize < 0) != (srcSize < 0);
  return a;
}

// The bitmap's rows as the strips read them: row r counted from the top,
// pixels packed as stored, the first one at `column0`.
struct SourceView {
  const uint8_t* bits = nullptr;
  uint32_t stride = 0;
  int32_t rows = 0;
  bool topDown = false;
  int32_t column0 = 0, row0 = 0;  // of a decoded window
  uint8_t bitCount = 24;

  const uint8_t* Row(int32_t r) const {
    const int32_t k = r - row0;
    return bits + size_t(topDown ? k : rows - 1 - k) * stride;
  }
};

// Needed source pixels along an axis, widened for resolution synthesis.
void NeededRange(const Axis& a, int32_t first, int32_t end, bool resSyn, int32_t* lo, int32_t* hi) {
  a.Needed(first, end, lo, hi);
  if (resSyn) {
    *lo = std::max(a.v0, *lo - kResSynMargin);
    *hi = std::min(a.v1, *hi + kResSynMargin);
  }
}

// Byte-aligned columns [*first, end) of packed pixels.
uint32_t AlignColumns(uint8_t bitCount, int32_t* first, int32_t end) {
  if (bitCount < 8) *first -= *first % (8 / bitCount);
  return uint32_t((uint64_t(end - *first) * bitCount + 7) / 8);
}

int16_t RecordStrip(RecordPage& page, void* ctx, ImageRecord record, const SourceView& view, const Box& box,
                    int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  const int32_t offset = c0 - view.column0;
  int32_t aligned = offset;
  record.rowBytes = AlignColumns(view.bitCount, &aligned, c1 - view.column0);
  record.column0 = view.column0 + aligned;
  record.columns = uint32_t(c1 - record.column0);
  record.row0 = r0;
  record.rows = uint32_t(r1 - r0);
  record.box = box;
  int first, end;
  LinesOfBox(page.geometry, box, &first, &end);
  record.firstLine = int16_t(first);
  record.endLine = int16_t(end);
  const size_t size = ImageRecordSize(record);
  if (size > 0xFFFFFFFFu) return 0;
  uint8_t* out = ReserveRecord(page, ctx, uint32_t(size));
  if (!out) return 0;
  record.pixels = nullptr;
  const size_t head = EncodeImageRecord(record, out);
  const size_t skip = size_t(aligned) * view.bitCount / 8;
  for (uint32_t k = 0; k < record.rows; ++k) {
    const uint8_t* row = view.Row(r0 + int32_t(k)) + skip;
    std::copy(row, row + record.rowBytes, out + head + size_t(k) * record.rowBytes);
  }
  CommitRecord(page, uint32_t(size));
  return 1;
}

}  // namespace

}  // namespace bandrast

using namespace bandrast;

BANDRAST_API int16_t RBStretchDIBits(void* handle, void* ctx, int16_t fGet, int16_t destX, int16_t destY,
                                     int16_t destWidth, int16_t destHeight, int16_t srcX, int16_t srcY,
                                     int16_t srcWidth, int16_t srcHeight, const void* bits, const void* bitmapInfo,
                                     const void* translate, uint32_t rop, const void* brush,
                                     const DRAWMODE* drawMode, const QZRECT* clip, uint32_t, int32_t resSynFlag,
                                     uintptr_t) {
  RecordPage* page = AsRecordPage(handle);
  DibInfo dib;
  // Reading bits back from the device is not something a printer does.
  if (!page || page->closed || fGet || !bits || !ReadDibInfo(bitmapInfo, &dib)) return 0;
  if (brush && !AsBrush(brush)) return 0;
  if (dib.compression == kDibRgb && dib.sizeImage && dib.sizeImage < DibRowBytes(dib)) return 0;
  if (!destWidth || !destHeight || !srcWidth || !srcHeight) return 1;
  const Geometry& g = page->geometry;

  ImageRecord record;
  record.x = MakeAxis(destX, destWidth, srcX, srcWidth, dib.width);
  // Source rows from the bottom, turned to rows from the top.
  const int32_t bottom0 = std::min<int32_t>(srcY, srcY + srcHeight), bottom1 = std::max<int32_t>(srcY, srcY + srcHeight);
  record.y = MakeAxis(destY, destHeight, dib.height - bottom1, bottom1 - bottom0, dib.height);
  record.y.mirror = (destHeight < 0) != (srcHeight < 0);
  if (record.x.v0 >= record.x.v1 || record.y.v0 >= record.y.v1) return 1;
  Box area{0, 0, g.width, g.height};
  if (clip) area = Intersect(area, Box{clip->left, clip->top, clip->right, clip->bottom});
  Box box;
  record.x.ValidRange(area.left, area.right, &box.left, &box.right);
  record.y.ValidRange(area.top, area.bottom, &box.top, &box.bottom);
  if (box.Empty()) return 1;

  record.rop3 = uint8_t(rop >> 16);
  record.textColour = drawMode ? drawMode->TextColor : 0;
  record.background = drawMode ? drawMode->bkColor : 0xFFFFFF;
  // The brush goes along only when the operation reads it.
  if ((record.rop3 >> 4) != (record.rop3 & 0x0F)) record.brush = BrushFrom(AsBrush(brush));
  record.bitCount = uint8_t(dib.compression == kDibRgb ? dib.bitCount : 8);
  if (dib.bitCount <= 8) {
    record.colours = uint16_t(dib.colours);
    record.table = dib.table;
  } else if (g.format == Format::Palette8) {
    // The page palette, when the driver hands it as 256 table entries.
    record.nearestPalette = 1;
    record.colours = translate ? 256 : 0;
    record.table = static_cast<const uint8_t*>(translate);
  }
  const bool enlarged = std::abs(int32_t(destWidth)) >= 2 * std::abs(int32_t(srcWidth)) &&
                        std::abs(int32_t(destHeight)) >= 2 * std::abs(int32_t(srcHeight));
  record.resSyn = resSynFlag && enlarged && g.format != Format::Palette8 && dib.bitCount != 1;
  const bool resSyn = record.resSyn != 0;

  // The source pixels the whole image reads.
  int32_t c0, c1, r0, r1;
  NeededRange(record.x, box.left, box.right, resSyn, &c0, &c1);
  NeededRange(record.y, box.top, box.bottom, resSyn, &r0, &r1);
  SourceView view;
  ScopedBlock decoded(Memory{page->callbacks, ctx, nullptr});
  if (dib.compression == kDibRgb) {
    view = SourceView{static_cast<const uint8_t*>(bits), dib.stride, dib.height, dib.topDown, 0, 0, uint8_t(dib.bitCount)};
  } else {
    const uint64_t bytes = uint64_t(c1 - c0) * uint64_t(r1 - r0);
    if (bytes > 0xFFFFFFF0u || !decoded.Allocate(uint32_t(bytes))) return 0;
    const RleWindow window{c0, r0, c1, r1, decoded.Data()};
    if (DecodeRle(static_cast<const uint8_t*>(bits), dib.sizeImage, dib.compression == kDibRle4, dib.width,
                  dib.height, window) != RleResult::Ok)
      return 0;
    view = SourceView{decoded.Data(), uint32_t(c1 - c0), r1 - r0, true, c0, r0, 8};
  }

  // Strips along the band lines: rows of the destination, or its columns on
  // a rotated page (whose band lines run along x).
  const bool byColumns = g.rotated != 0;
  const Axis& along = byColumns ? record.x : record.y;
  const int32_t start = byColumns ? box.left : box.top, stop = byColumns ? box.right : box.bottom;
  const uint64_t acrossBytes = byColumns ? uint64_t(r1 - r0) : (uint64_t(c1 - c0) * view.bitCount + 7) / 8 + 1;
  for (int32_t a = start; a < stop;) {
    int32_t b = a + 1, lo, hi;
    NeededRange(along, a, b, resSyn, &lo, &hi);
    while (b < stop) {
      int32_t nlo, nhi;
      NeededRange(along, a, b + 1, resSyn, &nlo, &nhi);
      const uint64_t alongBytes = byColumns ? (uint64_t(nhi - nlo) * view.bitCount + 7) / 8 + 1 : uint64_t(nhi - nlo);
      if (alongBytes * acrossBytes > kStripBytes) break;
      lo = nlo, hi = nhi, ++b;
    }
    Box part = box;
    if (byColumns) part.left = a, part.right = b;
    else part.top = a, part.bottom = b;
    const int16_t result = byColumns ? RecordStrip(*page, ctx, record, view, part, lo, hi, r0, r1)
                                     : RecordStrip(*page, ctx, record, view, part, c0, c1, lo, hi);
    if (result != 1) return 0;
    a = b;
  }
  return 1;
}
