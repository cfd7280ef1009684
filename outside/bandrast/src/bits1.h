// The row kernel for copying plane values into rows of 1-bit pixels (most
// significant bit first): the copy that text, shapes and images draw with.
#pragma once

#include <cstdint>

namespace bandrast {

// Pixels col .. col + n - 1 become 1 where the value is 128 or more: sixteen
// values at a time, with no search for runs (a branch on every change of
// value costs more than packing even a long run).
void PackToBits1(uint8_t* bits, int col, int n, const uint8_t* values);

}  // namespace bandrast
