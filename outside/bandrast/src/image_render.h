// Plays one image strip into a band: resamples its source for the band's
// part of the strip, turns the samples into the band's plane values and
// combines them with the band and the brush under the ternary operation.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "image_record.h"
#include "memory.h"
#include "qzbitmap.h"

namespace bandrast {

class TapsCache;

// The logical pixels of the window drawn into the band whose first line is
// firstLine. 0, or kBrNoMemory; painted is set when a pixel was written.
// cache, when given, keeps the filter taps for the next strips and bands.
int16_t DrawImage(const Memory& memory, TapsCache* cache, const Geometry& g, const ImageRecord& record, const Box& window,
                  const QZBITMAP& band, int firstLine, bool* painted);

}  // namespace bandrast
