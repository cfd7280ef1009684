// Readers of the clip, path and surface sub-blocks at the read cursor, and
// the helpers of the drawing-call mapping built on them.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_device16.h"
#include "ddi_objects.h"

struct DeviceContext;

// 1 done, 0 failed (the wrong kind of sub-block is not reported; a bad
// length or count is reported as -3).
int UnpackClipObj(DeviceContext* dc, OURCLIPOBJ** out);
int UnpackPathObj(DeviceContext* dc, OURPATHOBJ** out);
int UnpackSurfObj(DeviceContext* dc, OURSURFOBJ** out, int copyBits);

// Rectangle index of the clip object in 16-bit form, or null.
QZRECT* GetClipRect(OURCLIPOBJ* clip, unsigned long index, QZRECT* out);
short Safe32to16(int v);

// The id (bits 0 to 30) of the sub-block at the cursor; 0 when fewer than 4
// bytes are left in the piece.
uint32_t SubBlockIdAtCursor(const JOBBLOCK* jb);
