// The one place a 24-bit band (format 15) is drawn: render24's scan-row
// primitive over the band. The render24 plug-in's entry points can take
// this place once they exist.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzbitmap.h"

namespace bandrast {

// Bytes of scratch Fill24 needs for runs of up to n pixels.
size_t Band24ScratchBytes(size_t n);

// Pixels col .. col + n - 1 of band row `row` under a two-operand code, the
// pixel values planar (red, green, blue rows of n bytes).
void Fill24(const QZBITMAP& band, int row, int col, int n, const uint8_t* const planes[3], uint8_t rop,
            uint8_t* scratch);

}  // namespace bandrast
