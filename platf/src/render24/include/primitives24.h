// The 24-bit drawing primitives over a colour band: three 8-bit planes per
// scan line (red, green, blue), the layout of _tagQZBITMAP. Every primitive
// stays inside the band, whatever coordinates it is given.
#pragma once

#include <cstdint>

#include "qzbitmap.h"
#include "records24.h"

namespace render24 {

// The raster operation of the pixel, line and scan-row primitives: one of
// the sixteen two-operand codes. Answers 1 (and draws nothing) for another
// code, 0 otherwise; a pixel outside the band is not drawn.
int PixelOp(const QZBITMAP& band, int x, int y, uint32_t colour, uint8_t rop);

// Runs of a line record; a point that would leave the band is held at its
// edge.
void LineOp(const QZBITMAP& band, const RPLINE& line, uint8_t rop, uint32_t colour);

// Horizontal spans; a pattern brush's pixels follow the brush record. A row
// below the band draws nothing and columns are cut to the band.
void ScanRowsOp(const QZBITMAP& band, const RPSCANROW* rows, uint32_t count, const RPREALBRUSH* brush, uint8_t rop);

struct BlitSource {
  const QZBITMAP* bitmap = nullptr;  // null: no source
  const uint8_t* colourTable = nullptr;  // 3-byte entries blue, green, red
  uint32_t colourEntries = 0;
  uint16_t monoExpand = 0;  // nonzero: 1-bit rows start at bit (monoExpand & 7)
};

// A block transfer under any ternary raster operation. textColour and
// background are the draw mode's colours (0x00BBGGRR). Answers 0 when it
// drew or had nothing to draw, -1 when the source cannot be used.
int BitBltOp(const QZBITMAP& band, int x, int y, int width, int height, const BlitSource& source, uint8_t rop,
             RPREALBRUSH* brush, uint32_t textColour, uint32_t background);

}  // namespace render24
