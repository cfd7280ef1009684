/*
 * Chooses a print mode's black and colour resolution pairs: a pair holding a zero, or a colour
 * pair of exactly 300 by 300, gives way to the device's pair, and a turned page swaps both pairs
 * last.
 */
#include "page_values.h"

#include <utility>

#include "cap_format.h"

void ModePlaneResolutions(const PrintMode& mode, const uint16_t device[2], bool turned, uint16_t black[2],
                          uint16_t colour[2]) {
  black[0] = mode.U16(capfmt::kModeGdiRes);
  black[1] = mode.U16(capfmt::kModeGdiRes + 2);
  colour[0] = mode.U16(capfmt::kModeRes2);
  colour[1] = mode.U16(capfmt::kModeRes2 + 2);
  if (!black[0] || !black[1]) {
    black[0] = device[0];
    black[1] = device[1];
  }
  if ((colour[0] == 300 && colour[1] == 300) || !colour[0] || !colour[1]) {
    colour[0] = device[0];
    colour[1] = device[1];
  }
  if (turned) {
    std::swap(black[0], black[1]);
    std::swap(colour[0], colour[1]);
  }
}
