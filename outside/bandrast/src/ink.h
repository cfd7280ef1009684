// What a shape is painted with: the value P of every pixel in the band's
// own terms (per plane: 0 or 255 on 1-bit planes, the index on the palette
// plane, the channel on 8-bit planes) and whether the pixel is painted at all
// (transparent background of hatches and 1-bit patterns).
#pragma once

#include <cstdint>

#include "dither.h"
#include "geometry.h"
#include "memory.h"
#include "shape_record.h"

namespace bandrast {

// A colour as plane values: 1-bit planes take 255 (no ink) at 128 or more
// (the black plane by luminance), which shapes then dither (Ink::Solid); the palette plane takes the index of
// 0x11000000 | index, 0 for black, 255 for white.
void ColourToPlanes(Format format, uint32_t colour, uint8_t out[3]);


class Ink {
 public:
  Ink() = default;
  ~Ink();
  Ink(const Ink&) = delete;
  Ink& operator=(const Ink&) = delete;

  void Solid(Format format, uint32_t colour);
  // False when the pattern memory cannot be had.
  bool FromBrush(const Memory& memory, const Geometry& g, const BrushData& brush, int16_t bkMode,
                 uint32_t background, uint32_t textColour);

  // Values of logical pixels x0 .. x0 + n - 1 of row y: plane p at
  // values + p * n; mask[i] 0 leaves the pixel alone.
  void Sample(int y, int x0, int n, uint8_t* values, uint8_t* mask) const;
  bool Patterned() const { return width_ != 0; }

 private:
  bool Make(const Memory& memory, int width, int height, int xScale, int yScale);
  void Set(int x, int y, const uint8_t planes[3], bool painted);
  const uint8_t* Cells() const { return dithered_ ? dither_ : block_.data; }

  Memory memory_;
  Block block_;
  uint8_t solid_[3] = {0, 0, 0};
  bool dithered_ = false;
  uint8_t dither_[kDitherSize * kDitherSize * 4] = {};
  int width_ = 0, height_ = 0, xScale_ = 1, yScale_ = 1;
};

}  // namespace bandrast
