// Paints runs of pixels into a band of one of the four formats under the
// sixteen two-operand codes, with render24's kernels for every format.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "qzbitmap.h"

namespace bandrast {

// The two-operand code of a Rop2 value 1..16.
uint8_t Rop2Code(int16_t rop2);

// Whether a band bitmap has the layout of the format.
bool BandMatches(const QZBITMAP& band, Format format);

// Pixels col .. col + n - 1 of band row `row`; planes[p] holds the n values
// of plane p. scratch holds Band24ScratchBytes(n) bytes.
void PaintRun(Format format, const QZBITMAP& band, int row, int col, int n, const uint8_t* const planes[3],
              uint8_t rop, uint8_t* scratch);

}  // namespace bandrast
