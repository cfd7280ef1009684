// Block transfers onto the device layer.
#pragma once

#include <cstdint>

#include "ddi_clip16.h"
#include "ddi_objects.h"

struct DeviceContext;

// Signed 32-bit edges, wider than the 16-bit points that ddi_clip16.h produces.
struct RECTL {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Source and mask are given by a starting point only, so the size of the transfer comes from
// target.
int UMBitBlt(DeviceContext* dc, OURSURFOBJ* source, OURSURFOBJ* mask, OURCLIPOBJ* clip, RECTL* target,
             POINTL* sourcePoint, POINTL* maskPoint, OURBRUSHOBJ* brush, POINTL* brushOrigin, unsigned long rop4,
             int extra);
// sourceRect has a size of its own, so this call can scale.
int UMStretchBlt(DeviceContext* dc, OURSURFOBJ* source, OURSURFOBJ* mask, OURCLIPOBJ* clip, const uint8_t* colorAdjust,
                 POINTL* halftoneOrigin, RECTL* target, RECTL* sourceRect, POINTL* maskPoint, unsigned long mode);
int UMCopyBits(DeviceContext* dc, OURSURFOBJ* source, OURCLIPOBJ* clip, RECTL* target, POINTL* sourcePoint);
