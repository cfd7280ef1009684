// The callbacks the halftoning engine calls back into, with the renderer of
// the engine call in progress as the last argument; their table,
// `HalftoneCallbacks`, is the interface folder's (halftone_records.h).
#pragma once

#include <nt/base.h>

#include "htcb_data.h"
#include "qzraster.h"
#include "vpcore_api.h"

VPCORE_CAPI LONG HTCBSendRasterMayYield(void* renderer);
// Points rows 0, 1, 2 at the colour band's current line (planes 0, 1, 2) and
// moves the band on one line.
VPCORE_CAPI LONG HTCBGetInputRasterChunkyRow(RasterRow rows[3], void* renderer);
// Not supported: -5.
VPCORE_CAPI LONG HTCBGetInputRaster32(RasterRow* row, void* renderer);
// Plane 0 of the colour band's current line (the black band's without a
// colour band); moves that band on one line.
VPCORE_CAPI LONG HTCBGetInputRasterIndex8(RasterRow* row, void* renderer);
VPCORE_CAPI LONG HTCBGetQZRaster(QZRaster** raster, void* renderer);
VPCORE_CAPI LONG HTCBSendQZRaster(QZRaster* raster, void* renderer);
// The page's palette entry at index (bounded to 0-255), shifted left by 8.
VPCORE_CAPI ULONG HTCBGetIndexColor(ULONG index, void* renderer);

// The table handed to the engine.
VPCORE_API void FillHalftoneCallbacks(HalftoneCallbacks* table);
