// Row kernels of image resampling in fixed point. Samples are 16-bit with 7
// fraction bits (255 is 32640); weights have 14 (image_taps.h). A row is
// resampled across once, and rows of those are combined downward.
#pragma once

#include <cstdint>

#include "image_taps.h"

namespace bandrast {

inline constexpr int kSampleShift = 7;

// Destination pixels [a, b) of one plane: out[d - a] from the source
// samples src, whose first is source pixel srcLo.
void ResampleAcross(const AxisTaps& taps, int32_t a, int32_t b, const int16_t* src, int32_t srcLo, int16_t* out);

// n bytes from count rows of samples under the weights, rounded.
void CombineDown(const int16_t* const* rows, const int16_t* weights, int count, int n, uint8_t* out);

// The same in steps, for more rows than can be kept: sum starts at zero,
// takes each row under its weight, and is then rounded.
void AddDown(const int16_t* row, int16_t weight, int n, int32_t* sum);
void FinishDown(const int32_t* sum, int n, uint8_t* out);

}  // namespace bandrast
