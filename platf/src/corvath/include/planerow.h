// Plane-row utilities for the encapsulator and the raster filter, the
// floating-point probe and the graphics driver's module hooks.
#pragma once

#include <nt/base.h>

#include "qzraster.h"
#include "vpcore_api.h"

// Reverses the row end for end, bit by bit, and moves its data range with
// it; a blank row is left as it is. 0.
VPCORE_CAPI LONG QZPlaneMirror(RasterRow* row);
// Narrows the data range to the non-zero bytes of the row: the first byte
// becomes a multiple of 8, the length runs to the last non-zero byte; an
// all-zero range becomes 0, 0. A blank row is left as it is. 0.
VPCORE_CAPI LONG QZPlaneSetDirty(RasterRow* row);
// TRUE on an x86 processor whose x87 unit answers.
VPCORE_CAPI BOOL QZHasFloatingPoint();
// Loads nothing: the module record stays empty. 0.
VPCORE_CAPI LONG PqxForceLoad();
// Frees the module a forced load recorded, if any. 0.
VPCORE_CAPI LONG PqxForceUnload();
