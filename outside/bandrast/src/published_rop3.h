// The ternary raster operations as published: each code's formula in
// reverse Polish over P, S and D (a and, o or, x exclusive or, n not),
// generated from data/rop3.tsv. The engine evaluates these per channel with
// render24's row kernels.
#pragma once

#include "rop3_formulas.h"
#include "rop_rows.h"

namespace bandrast {

extern const char* const kPublishedRop3[256];

// render24's evaluation of the published formula of a code.
render24::RopProgram PublishedRop(uint8_t code);

}  // namespace bandrast
