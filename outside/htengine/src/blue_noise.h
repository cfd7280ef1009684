// The draft threshold array, generated at build time (tools/mask_gen.cpp).
#pragma once

#include <cstdint>

namespace htengine {

constexpr int kMaskSize = 64;
// Thresholds 0..254: a tone t (0..255) prints where t > threshold, so the
// share of cells that print is t / 255 within 1 / 4096.
extern const uint8_t kBlueNoise[kMaskSize][kMaskSize];

}  // namespace htengine
