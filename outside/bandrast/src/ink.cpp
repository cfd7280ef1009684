/*
 * Turns a colour or brush into the plane values and paint mask of page pixels. FromBrush builds a
 * tile for a hatch or pattern and otherwise falls back to Solid, which keeps a single value or a
 * dither tile. Tile cells hold three plane values and a paint flag. Sample then repeats the tile
 * by page coordinates, so neighbouring runs and rows join without a seam; a zero width_ means
 * there is no tile.
 */
#include "ink.h"

#include "hatch.h"

namespace bandrast {

namespace {

uint8_t Level(uint8_t v) { return v >= 128 ? 255 : 0; }

bool Pure(uint8_t v) { return v == 0 || v == 255; }

// The remainder in C++ takes the sign of v, so negative coordinates are lifted back into the tile:
// Mod(-1, 8) is 7.
int Mod(int v, int m) {
  const int r = v % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void ColourToPlanes(Format format, uint32_t colour, uint8_t out[3]) {
  const uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
  switch (format) {
    case Format::Rgb8:
      out[0] = r, out[1] = g, out[2] = b;
      return;
    case Format::Rgb1:
      out[0] = Level(r), out[1] = Level(g), out[2] = Level(b);
      return;
    case Format::Black1:
      out[0] = out[1] = out[2] = Level(Luminance(colour));
      return;
    case Format::Palette8:
      // The index form is tested first, since 0x11000000 also has its low 24 bits zero. 0x11000007
      // gives index 7, while a plain grey of luminance 200 ends as 255.
      if ((colour >> 24) == 0x11) out[0] = uint8_t(colour);
      else if ((colour & 0xFFFFFF) == 0) out[0] = 0;
      else if ((colour & 0xFFFFFF) == 0xFFFFFF) out[0] = 255;
      else out[0] = Level(Luminance(colour));
      out[1] = out[2] = out[0];
      return;
  }
}

Ink::~Ink() { Release(memory_, &block_); }

void Ink::Solid(Format format, uint32_t colour) {
  ColourToPlanes(format, colour, solid_);
  width_ = height_ = 0;
  dithered_ = false;
  if (format != Format::Rgb1 && format != Format::Black1) return;
  uint8_t tone[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
  if (format == Format::Black1) tone[0] = tone[1] = tone[2] = Luminance(colour);
  // A tone of 0 or 255 on every plane is exact on 1-bit planes, so solid_ serves as it is. One
  // tone in between is enough to need the tile.
  if (Pure(tone[0]) && Pure(tone[1]) && Pure(tone[2])) return;
  // Makes Cells read the array inside the object instead of block_, so a solid colour needs no
  // memory and cannot fail.
  dithered_ = true;
  width_ = height_ = kDitherSize;
  xScale_ = yScale_ = 1;
  for (int y = 0; y < kDitherSize; ++y)
    for (int x = 0; x < kDitherSize; ++x) {
      uint8_t* cell = dither_ + (size_t(y) * kDitherSize + x) * 4;
      for (int p = 0; p < 3; ++p) cell[p] = Dithered(tone[p], x, y);
      cell[3] = 1;
    }
}

bool Ink::Make(const Memory& memory, int width, int height, int xScale, int yScale) {
  memory_ = memory;
  dithered_ = false;
  // The size is stored only once the block is there, because Sample takes a nonzero width_ as
  // leave to read cells. The caller then has to Set every cell.
  if (!Allocate(memory, uint32_t(width) * height * 4, &block_)) return false;
  width_ = width, height_ = height, xScale_ = xScale, yScale_ = yScale;
  return true;
}

void Ink::Set(int x, int y, const uint8_t planes[3], bool painted) {
  uint8_t* cell = block_.data + (size_t(y) * width_ + x) * 4;
  cell[0] = planes[0], cell[1] = planes[1], cell[2] = planes[2], cell[3] = painted ? 1 : 0;
}

bool Ink::FromBrush(const Memory& memory, const Geometry& g, const BrushData& brush, int16_t bkMode,
                    uint32_t background, uint32_t textColour) {
  const bool opaque = bkMode == 2;
  if (brush.style == 2 && brush.hatch <= 5) {
    uint8_t fore[3], back[3];
    ColourToPlanes(g.format, brush.colour, fore);
    ColourToPlanes(g.format, background, back);
    // The hatch drawn at the scaled size when render24 knows that size,
    // else the 8 x 8 hatch with its pixels repeated.
    const int rows = 8 * g.yFactor, columns = 8 * g.xFactor;
    const bool native = render24::IsHatchSize(rows, columns);
    // A native hatch is already at page size, so its scale is 1. Otherwise, with both factors 3,
    // each of the 8 x 8 cells covers 3 x 3 pixels.
    const int h = native ? rows : 8, w = native ? columns : 8;
    if (!Make(memory, w, h, native ? 1 : g.xFactor, native ? 1 : g.yFactor)) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool set = render24::HatchBit(brush.hatch, h, w, x, y);
        Set(x, y, set ? fore : back, set || opaque);
      }
    return true;
  }
  if (brush.style == 3 && brush.pattern) {
    if (!Make(memory, brush.patternWidth, brush.patternHeight, g.xFactor, g.yFactor)) return false;
    uint8_t text[3], back[3];
    ColourToPlanes(g.format, textColour, text);
    ColourToPlanes(g.format, background, back);
    for (int y = 0; y < brush.patternHeight; ++y) {
      // The planes are interleaved by row: with 3 planes of 8 bytes a row, row 2 starts at byte 48
      // and its second plane at 56.
      const uint8_t* line = brush.pattern + size_t(y) * brush.planes * brush.rowBytes;
      for (int x = 0; x < brush.patternWidth; ++x) {
        if (brush.planes == 1) {
          // A set bit takes the background colour, a clear bit the text colour.
          const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
          Set(x, y, set ? back : text, !set || opaque);
        } else {
          const uint8_t r = line[x], gr = line[brush.rowBytes + x], b = line[2 * brush.rowBytes + x];
          uint8_t planes[3];
          if (g.format == Format::Palette8) planes[0] = planes[1] = planes[2] = r;
          else ColourToPlanes(g.format, uint32_t(r) | (uint32_t(gr) << 8) | (uint32_t(b) << 16), planes);
          Set(x, y, planes, true);
        }
      }
    }
    return true;
  }
  // Any other style, a hatch above 5 or a pattern style without data is painted in the plain brush
  // colour.
  Solid(g.format, brush.colour);
  return true;
}

void Ink::Sample(int y, int x0, int n, uint8_t* values, uint8_t* mask) const {
  if (!width_) {
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < n; ++i) values[p * n + i] = solid_[p];
    for (int i = 0; i < n; ++i) mask[i] = 1;
    return;
  }
  // The remainder is taken over the scaled tile before dividing by the scale, so that negative
  // rows keep full-sized cells. With 8 rows at scale 3, y = 25 gives row 0 and y = -1 gives row 7.
  const int row = Mod(y, height_ * yScale_) / yScale_;
  const uint8_t* line = Cells() + size_t(row) * width_ * 4;
  for (int i = 0; i < n; ++i) {
    const uint8_t* cell = line + size_t(Mod(x0 + i, width_ * xScale_) / xScale_) * 4;
    values[i] = cell[0], values[n + i] = cell[1], values[2 * n + i] = cell[2], mask[i] = cell[3];
  }
}

}  // namespace bandrast
