// How destination pixels of an image take their source pixels, one axis at a
// time. Destination pixel d covers [d, d + 1); its centre maps linearly onto
// the source rectangle (reversed when mirrored). Shrinking averages the
// source area the pixel covers; enlarging interpolates linearly between the
// two nearest source centres; both keep to the valid source pixels (the
// source rectangle cut to the bitmap). Nearest neighbour takes the pixel
// under the centre.
#pragma once

#include <cstdint>

namespace bandrast {

struct Axis {
  int32_t d0 = 0, d1 = 0;  // destination range
  int32_t s0 = 0, s1 = 0;  // source range, before cutting to the bitmap
  int32_t v0 = 0, v1 = 0;  // valid source pixels
  bool mirror = false;

  double Source(int32_t d) const;
  // Whether destination pixel d shows a valid source pixel.
  bool Valid(int32_t d) const;
  int32_t Nearest(int32_t d) const;
  bool Shrinking() const { return int64_t(s1) - s0 > int64_t(d1) - d0; }
  // The most taps Taps can give.
  int MaxTaps() const;
  // The weighted source pixels of destination pixel d: weights sum to 1.
  // Answers the count; first is the first source pixel, taps run upward.
  int Taps(int32_t d, int32_t* first, float* weights) const;
  // The source pixels the destination pixels [a, b) read, filtered or not.
  void Needed(int32_t a, int32_t b, int32_t* first, int32_t* end) const;
  // The valid destination pixels within [lo, hi): an empty range when none.
  void ValidRange(int32_t lo, int32_t hi, int32_t* first, int32_t* end) const;
};

// The same mapping onto a source made `factor` times larger.
Axis Scaled(const Axis& axis, int factor);

}  // namespace bandrast
