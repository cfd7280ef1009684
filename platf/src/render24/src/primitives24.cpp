/*
 * Draws pixels, lines, spans and block transfers into a planar colour band. Each entry point
 * checks the band with UsableBand, keeps its coordinates inside it, and then changes bytes plane
 * by plane through the raster operation kernels. The runs of a line share one Cursor that carries
 * the position along. A block transfer first turns source and brush into rows of one byte per
 * pixel and plane, then runs the prepared formula over them. Nothing is kept between calls, except
 * that a transfer may rewrite the caller's brush pattern in new colours.
 */
#include "primitives24.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rop3_formulas.h"
#include "rop_rows.h"

namespace render24 {
namespace {

constexpr int kPlanes = 3;

uint8_t Channel(uint32_t colour, int plane) { return static_cast<uint8_t>(colour >> (8 * plane)); }

int Mod(int v, int m) {
  // The remainder takes the sign of v, so a position left of or above a brush origin needs
  // lifting: -3 modulo 8 becomes 5.
  const int r = v % m;
  return r < 0 ? r + m : r;
}

// Row of plane p of a line: lines hold their planes one after the other.
uint8_t* PlaneRow(const QZBITMAP& bitmap, int line, int plane) {
  return static_cast<uint8_t*>(bitmap.bits) +
         (static_cast<size_t>(line) * bitmap.planes + static_cast<size_t>(plane)) * bitmap.widthBytes;
}

bool UsableBand(const QZBITMAP& band) {
  // The size must be positive because the clamps below use width - 1 and height - 1 as upper
  // limits, and the stride must hold one byte per column. Planes beyond the third are allowed and
  // left alone.
  return band.bits && band.planes >= kPlanes && band.bitsPerPixel == 8 && band.width > 0 && band.height > 0 &&
         band.widthBytes >= band.width;
}

void ApplyAt(const QZBITMAP& band, int x, int y, uint32_t colour, uint8_t rop) {
  for (int p = 0; p < kPlanes; ++p) {
    uint8_t* px = PlaneRow(band, y, p) + x;
    // The pixel is both operand and destination. There is no bounds check here; callers pass a
    // position inside the band.
    ApplyRop2(rop, *px, Channel(colour, p), px);
  }
}

// The line's current point, held inside the band.
struct Cursor {
  const QZBITMAP& band;
  int x, y;

  void MoveX(int dx) { x = std::clamp(x + dx, 0, band.width - 1); }
  void MoveY(int dy) {
    if (dy == 0) return;
    if (dy == 1) {
      if (y < band.height - 1) ++y;
      return;
    }
    y = std::clamp(y + dy, 0, band.height - 1);
  }
};

void Run(Cursor& c, int length, const RPLINE& line, uint8_t rop, uint32_t colour) {
  if (length <= 0) return;
  // Draws length pixels and also steps length times, so the cursor ends one step past the last
  // pixel. Three pixels from x 10 with xStep 1 cover 10 to 12 and leave x at 13.
  ApplyAt(c.band, c.x, c.y, colour, rop);
  for (int i = 1; i < length; ++i) {
    c.MoveX(line.xStep);
    c.MoveY(line.yStep);
    ApplyAt(c.band, c.x, c.y, colour, rop);
  }
  c.MoveX(line.xStep);
  c.MoveY(line.yStep);
}

void BetweenRuns(Cursor& c, const RPLINE& line) {
  // Adds to the step Run has already taken: from x 13, a yStepBetween of 1 and an xStepBetween of
  // 0 start the next run at x 13 on the following line.
  c.MoveY(line.yStepBetween);
  c.MoveX(line.xStepBetween);
}

// A brush's pattern row for a span: count bytes of each plane starting at
// column phase, wrapping at the pattern width.
void PatternSpan(const uint8_t* patternRow, int width, int phase, int count, uint8_t* out, int plane) {
  const uint8_t* src = patternRow + static_cast<size_t>(plane) * width;
  // The phase must lie between 0 and width - 1, which callers ensure with Mod. Width 8, phase 6
  // and count 12 copy pieces of 2, 8 and 2 bytes.
  int column = phase;
  for (int i = 0; i < count;) {
    const int piece = std::min(count - i, width - column);
    std::memcpy(out + i, src + column, static_cast<size_t>(piece));
    i += piece;
    column = 0;
  }
}

bool HasPattern(const RPREALBRUSH* brush) {
  return brush && brush->patternWidth > 0 && brush->patternHeight > 0;
}

// Refills a pattern made from a 1-bit bitmap with the transfer's colours
// when they differ from those it was made with.
void RecolourMonoPattern(RPREALBRUSH& brush, uint32_t text, uint32_t background) {
  auto* mono = static_cast<RPMONOPATTERN*>(brush.monoPattern);
  // Only a brush made from a 1-bit bitmap carries this record; other patterns keep their colours.
  if (!mono || !brush.pattern || mono->width == 0 || mono->height == 0) return;
  if (mono->colour == text && mono->background == background) return;
  const auto* bits = reinterpret_cast<const uint8_t*>(mono + 1);
  const int w = brush.patternWidth, h = brush.patternHeight;
  // The scale is recovered from the two sizes, so 16 pattern columns from 8 bitmap columns give 2.
  // The lower limit of 1 prevents a division by zero, and the min calls below keep the indexes
  // inside the bitmap.
  const int xs = std::max(1, w / mono->width), ys = std::max(1, h / mono->height);
  for (int y = 0; y < h; ++y) {
    const uint8_t* srcRow = bits + static_cast<size_t>(std::min(y / ys, mono->height - 1)) * mono->bytesPerRow;
    uint8_t* row = brush.pattern + static_cast<size_t>(y) * w * kPlanes;
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(x / xs, mono->width - 1);
      const bool set = srcRow[sx / 8] >> (7 - sx % 8) & 1;
      const uint32_t c = set ? text : background;
      for (int p = 0; p < kPlanes; ++p) row[p * w + x] = Channel(c, p);
    }
  }
  // Recording the colours lets the next transfer in the same pair skip the rebuild.
  mono->colour = text;
  mono->background = background;
}

// The source's row for a transfer, converted to count bytes per plane.
class SourceRows {
 public:
  SourceRows(const BlitSource& source, int firstColumn, int count, uint32_t text, uint32_t background)
      : source_(source), first_(firstColumn), count_(count) {
    for (int p = 0; p < kPlanes; ++p) {
      // A set bit takes the background colour, a clear one the text colour.
      set_[p] = Channel(background, p);
      clear_[p] = Channel(text, p);
    }
    if (!source.bitmap) return;
    depth_ = source.bitmap->planes * source.bitmap->bitsPerPixel;
    if (depth_ == 1 && source.colourTable && source.colourEntries >= 2) {
      for (int p = 0; p < kPlanes; ++p) {
        // Table entries run blue, green, red while planes run red, green, blue, hence 2 - p. Entry
        // 0 replaces the colour of clear bits and entry 1 that of set bits.
        clear_[p] = source.colourTable[2 - p];
        set_[p] = source.colourTable[3 + 2 - p];
      }
    }
    // 24-bit sources already have the band's layout and are read in place, so they need no buffer.
    if (depth_ != 24) converted_.resize(static_cast<size_t>(count) * kPlanes);
  }

  // Must be asked before Plane, which relies on the layouts admitted here. No bitmap counts as
  // usable because the transfer then supplies its own row for S. A 4-bit source needs a colour
  // table, while 1-bit and 8-bit ones can do without.
  bool Usable() const {
    if (!source_.bitmap) return true;
    const QZBITMAP& b = *source_.bitmap;
    if (!b.bits) return false;
    if (depth_ == 24) return b.planes == 3 && b.bitsPerPixel == 8;
    if (depth_ == 4) return b.planes == 1 && source_.colourTable && source_.colourEntries > 0;
    return (depth_ == 1 || depth_ == 8) && b.planes == 1;
  }

  // Plane p of source line `line`, from the transfer's first column.
  const uint8_t* Plane(int line, int p) {
    const QZBITMAP& b = *source_.bitmap;
    if (depth_ == 24) return PlaneRow(b, line, p) + first_;
    // Plane 0 converts all three planes of the line and the other two only read the result, so
    // each line must be asked for plane 0 first.
    if (p == 0) Convert(PlaneRow(b, line, 0));
    return converted_.data() + static_cast<size_t>(p) * count_;
  }

 private:
  void Convert(const uint8_t* row) {
    uint8_t* out[kPlanes] = {converted_.data(), converted_.data() + count_, converted_.data() + 2 * count_};
    switch (depth_) {
      case 1: {
        // The low three bits of monoExpand shift the row's first pixel: a value of 11 gives 3, and
        // with a first column of 5 reading starts at bit 8, the top bit of byte 1.
        const int start = (source_.monoExpand ? (source_.monoExpand & 7) : 0) + first_;
        for (int i = 0; i < count_; ++i) {
          const int bit = start + i;
          const bool set = row[bit / 8] >> (7 - bit % 8) & 1;
          for (int p = 0; p < kPlanes; ++p) out[p][i] = set ? set_[p] : clear_[p];
        }
        break;
      }
      case 8:
        for (int i = 0; i < count_; ++i) {
          const uint8_t v = row[first_ + i];
          for (int p = 0; p < kPlanes; ++p) out[p][i] = Lookup(v, p);
        }
        break;
      case 4:
        for (int i = 0; i < count_; ++i) {
          const int px = first_ + i;
          // The even pixel is the high half of its byte: pixel 5 is the low half of byte 2.
          const uint8_t v = px % 2 ? row[px / 2] & 0x0F : row[px / 2] >> 4;
          for (int p = 0; p < kPlanes; ++p) out[p][i] = Lookup(v, p);
        }
        break;
    }
  }

  uint8_t Lookup(uint8_t index, int p) const {
    // Without a table the index serves on all three planes, which gives grey. An index past the
    // table's end takes its last entry.
    if (!source_.colourTable) return index;
    if (index >= source_.colourEntries) index = static_cast<uint8_t>(source_.colourEntries - 1);
    return source_.colourTable[size_t{index} * 3 + 2 - p];
  }

  // Held by reference, so the BlitSource must outlive this object.
  const BlitSource& source_;
  int first_, count_;
  int depth_ = 1;
  uint8_t set_[kPlanes] = {}, clear_[kPlanes] = {};
  std::vector<uint8_t> converted_;
};

}  // namespace

int PixelOp(const QZBITMAP& band, int x, int y, uint32_t colour, uint8_t rop) {
  if (!IsRop2(rop)) return 1;
  if (!UsableBand(band) || x < 0 || y < 0 || x >= band.width || y >= band.height) return 0;
  ApplyAt(band, x, y, colour, rop);
  return 0;
}

void LineOp(const QZBITMAP& band, const RPLINE& line, uint8_t rop, uint32_t colour) {
  if (!UsableBand(band) || !IsRop2(rop)) return;
  Cursor c{band, std::clamp<int>(line.startX, 0, band.width - 1), std::clamp<int>(line.startY, 0, band.height - 1)};
  int error = line.error;
  if (line.firstRun != 0) {
    Run(c, line.firstRun, line, rop, colour);
    // The step between runs is taken only when another run follows.
    if (line.lastRun != 0 || line.fullRuns != 0) BetweenRuns(c, line);
  }
  for (uint32_t i = 0; i < line.fullRuns; ++i) {
    int length = line.baseRun;
    // The error term spreads the longer runs. With baseRun 3, error 1, adjustPositive -2 and
    // adjustOther 1, the runs are 4, 3, 3 and then 4 pixels long.
    if (error > 0) {
      ++length;
      error += line.adjustPositive;
    } else {
      error += line.adjustOther;
    }
    Run(c, length, line, rop, colour);
    if (line.lastRun != 0 || i + 1 < line.fullRuns) BetweenRuns(c, line);
  }
  if (line.lastRun != 0) Run(c, line.lastRun, line, rop, colour);
}

void ScanRowsOp(const QZBITMAP& band, const RPSCANROW* rows, uint32_t count, const RPREALBRUSH* brush, uint8_t rop) {
  if (!UsableBand(band) || !rows || !IsRop2(rop)) return;
  const bool pattern = HasPattern(brush);
  const uint32_t colour = brush ? brush->colour : 0;
  const auto* pixels = pattern ? reinterpret_cast<const uint8_t*>(brush + 1) : nullptr;
  uint8_t span[512];
  for (uint32_t e = 0; e < count; ++e) {
    const RPSCANROW& r = rows[e];
    if (r.row >= band.height) continue;
    // end is exclusive, so it is cut to the width itself and not to the last column.
    const int first = std::max<int>(r.first, 0), end = std::min<int>(r.end, band.width);
    if (first >= end) continue;
    for (int p = 0; p < kPlanes; ++p) {
      uint8_t* dst = PlaneRow(band, r.row, p);
      if (!pattern) {
        Rop2Row(rop, dst + first, Channel(colour, p), static_cast<size_t>(end - first));
        continue;
      }
      const int w = brush->patternWidth, h = brush->patternHeight;
      // The pattern is anchored at the brush origin, not at the span: row 3 with originY 5 and a
      // height of 8 uses pattern row 6.
      const uint8_t* patternRow = pixels + static_cast<size_t>(Mod(r.row - brush->originY, h)) * w * kPlanes;
      // Long spans go through the fixed buffer 512 columns at a time. The phase is worked out
      // again from x for each piece, so the pattern runs on unbroken.
      for (int x = first; x < end; x += static_cast<int>(sizeof span)) {
        const int n = std::min<int>(end - x, sizeof span);
        PatternSpan(patternRow, w, Mod(x - brush->originX, w), n, span, p);
        Rop2RowPattern(rop, dst + x, span, static_cast<size_t>(n));
      }
    }
  }
}

int BitBltOp(const QZBITMAP& band, int x, int y, int width, int height, const BlitSource& source, uint8_t rop,
             RPREALBRUSH* brush, uint32_t textColour, uint32_t background) {
  if (!UsableBand(band) || width <= 0 || height <= 0) return 0;
  // Code 0xCC is the source alone, so the brush plays no part.
  if (rop == 0xCC) brush = nullptr;
  const int srcWidth = source.bitmap ? source.bitmap->width : width;
  const int srcHeight = source.bitmap ? source.bitmap->height : height;
  if (x >= band.width || y >= band.height) return 0;

  // Cut to the band; a cut left or top edge advances the source with it.
  int lastColumn = std::min(band.width - 1, x + std::min(width, srcWidth) - 1);
  int lastRow = std::min(band.height - 1, y + std::min(height, srcHeight) - 1);
  const int firstColumn = std::max(x, 0), firstRow = std::max(y, 0);
  if (lastColumn < firstColumn || lastRow < firstRow) return 0;
  const int count = lastColumn - firstColumn + 1;
  // With x at -5 and a 20-wide source and transfer, columns 0 to 14 of the band are drawn,
  // starting at source column 5. There is no stretching: the smaller of the two sizes counts.
  const int srcColumn = firstColumn - x, srcRowOffset = firstRow - y;

  SourceRows src(source, srcColumn, count, textColour, background);
  // Refused before the band or the brush is touched.
  if (!src.Usable()) return -1;

  const RopProgram program = PrepareRop(rop);
  const bool usesS = program.flags & kRopUsesS, usesP = program.flags & kRopUsesP;
  const bool pattern = usesP && HasPattern(brush) && brush->pattern;
  if (pattern) RecolourMonoPattern(*brush, textColour, background);
  // Without a brush, P is the text colour.
  const uint32_t solid = brush ? brush->colour : textColour;

  std::vector<uint8_t> pat(static_cast<size_t>(count) * kPlanes);
  // A solid P is the same for every row and is filled once here; a pattern is laid in again for
  // each row below.
  if (usesP && !pattern)
    for (int p = 0; p < kPlanes; ++p) std::memset(pat.data() + size_t(p) * count, Channel(solid, p), size_t(count));
  // The extra byte keeps the buffer from being empty when the formula needs no scratch.
  std::vector<uint8_t> scratch(RopScratchBytes(program, static_cast<size_t>(count)) + 1);
  // Without a source, S reads as clear bits: the text colour.
  std::vector<uint8_t> blank;
  if (usesS && !source.bitmap) {
    blank.resize(static_cast<size_t>(count) * kPlanes);
    for (int p = 0; p < kPlanes; ++p) std::memset(blank.data() + size_t(p) * count, Channel(textColour, p), size_t(count));
  }

  for (int row = firstRow; row <= lastRow; ++row) {
    if (pattern) {
      const int w = brush->patternWidth;
      const uint8_t* patternRow =
          brush->pattern + static_cast<size_t>(Mod(row - brush->originY, brush->patternHeight)) * w * kPlanes;
      for (int p = 0; p < kPlanes; ++p)
        PatternSpan(patternRow, w, Mod(firstColumn - brush->originX, w), count, pat.data() + size_t(p) * count, p);
    }
    for (int p = 0; p < kPlanes; ++p) {
      // The inner loop asks for planes in rising order, as SourceRows requires.
      const uint8_t* s = !usesS          ? nullptr
                         : source.bitmap ? src.Plane(row - firstRow + srcRowOffset, p)
                                         : blank.data() + size_t(p) * count;
      RunRopPlane(program, PlaneRow(band, row, p) + firstColumn, s, usesP ? pat.data() + size_t(p) * count : nullptr,
                  static_cast<size_t>(count), scratch.data());
    }
  }
  return 0;
}

}  // namespace render24
