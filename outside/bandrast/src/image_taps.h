// The filter taps of an image along one axis, worked out once per image and
// plane for every destination pixel of the page the axis reaches, in fixed
// point: weights in 1/16384 that sum to exactly 16384, padded with zero
// weights to one count per axis. Runs of pixels whose taps are those of a
// plain copy, of an exact enlargement by 2 or of an exact shrink by 2 are
// marked, so row kernels take them without reading the taps one by one; the
// marks are checked against the taps, so either way gives the same values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_scale.h"
#include "memory.h"

namespace bandrast {

inline constexpr int kWeightShift = 14;
inline constexpr int32_t kWeightOne = 1 << kWeightShift;

enum class TapRun : uint8_t { Taps, Copy, Double, Halve };

// Destination pixels [begin, end) of one kind; first is the source pixel of
// the first tap at begin.
struct TapSpan {
  TapRun kind;
  int32_t begin, end;
  int32_t first;
};

struct AxisTaps {
  Axis axis;
  bool nearest = false;  // one tap, the pixel under the centre
  int32_t d0 = 0, d1 = 0;  // destination pixels held
  int count = 1;           // taps per pixel
  const int32_t* first = nullptr;   // per pixel, the first tap's source pixel
  const int16_t* weights = nullptr;  // per pixel, count weights
  const TapSpan* spans = nullptr;
  int spanCount = 0;

  const int32_t& First(int32_t d) const { return first[d - d0]; }
  const int16_t* Weights(int32_t d) const { return weights + size_t(d - d0) * count; }
  // The source pixels [lo, hi) the taps of destination pixels [a, b) read.
  void Reach(int32_t a, int32_t b, int32_t* lo, int32_t* hi) const;
};

// The taps of the last few axes of a playback, in the driver's memory. Lives
// zero-filled in a block of its own; Release gives back what it holds. A miss
// replaces the slot used longest ago, so the taps an image took for one axis
// stay valid while it takes those of the other.
class TapsCache {
 public:
  // The taps of axis for destination pixels [lo, hi); null without memory.
  const AxisTaps* Get(const Memory& memory, const Axis& axis, bool nearest, int32_t lo, int32_t hi);
  void Release(const Memory& memory);

 private:
  static constexpr int kSlots = 4;
  struct Slot {
    AxisTaps taps;
    Block block;
    uint32_t used = 0;  // the clock_ of its last Get
  };
  Slot slots_[kSlots];
  uint32_t clock_ = 0;
};

// Makes the taps of axis for [lo, hi) into block (allocated here).
bool MakeAxisTaps(const Memory& memory, const Axis& axis, bool nearest, int32_t lo, int32_t hi, AxisTaps* out,
                  Block* block);

}  // namespace bandrast
