// Row kernels for copying plane values into rows of 1-bit pixels (most
// significant bit first): the copy that text and most shapes draw with.
#pragma once

#include <cstdint>

namespace bandrast {

// Pixels col .. col + n - 1 become 1 where the value is 128 or more.
void CopyToBits1(uint8_t* bits, int col, int n, const uint8_t* values);
// The same for values that change every few pixels (a dithered row): eight
// values to a byte, with no search for runs.
void PackToBits1(uint8_t* bits, int col, int n, const uint8_t* values);

}  // namespace bandrast
