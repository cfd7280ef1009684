// Images on the external 24-bit renderer: the engine resamples a strip's
// part of the band into a 24-bit source, which render24's block transfer
// combines with the band under the strip's operation and solid brush.
#pragma once

#include <cstdint>

#include "band24.h"
#include "geometry.h"
#include "image_record.h"
#include "memory.h"
#include "qzbitmap.h"

namespace bandrast {

// False (nothing drawn) for a strip whose brush is a pattern or a hatch,
// which the caller then draws itself; result is 0 or kBrNoMemory.
class TapsCache;

bool DrawImage24(Renderer24& renderer, const Memory& memory, TapsCache* cache, const Geometry& g, const ImageRecord& record,
                 const Box& window, const QZBITMAP& band, int firstLine, int16_t* result);

}  // namespace bandrast
