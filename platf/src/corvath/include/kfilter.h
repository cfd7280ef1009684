// The raster filter for black areas: a one-row-delay filter over output
// rasters that ORs cyan (even rows) or magenta (odd rows) dots, on every
// second pixel, under the interior of black areas. Its memory is one block
// the caller takes at page start (KFGetBuffSize bytes) and KFInit lays out;
// nothing is taken per row.
//
// Filter types: 0 one-bit colour, one black row per output row; 1 one-bit
// colour, two black rows; 2 deeper colour, two rows per plane. Resolution
// relations: 0 black x resolution equal to the colour planes', 1 black x
// doubled, 2 black x and y doubled.
#pragma once

#include <nt/base.h>

#include "qzraster.h"
#include "vp_results.h"
#include "vpcore_api.h"

// Only the low 32 bits are meaningful.
VPCORE_CAPI ULONG KFGetBuffSize(LONG type, ULONG blackRowBytes, ULONG colourRowBytes);
// `planes` are the renderer's first four descriptors (black, cyan, magenta,
// yellow). 0, or -1410 for an unknown type.
VPCORE_CAPI LONG KFInit(void* memory, LONG type, LONG relation, const PlaneDescriptor* planes,
                        ULONG blackRowBytes, ULONG colourRowBytes, void* renderer);
// 0: the row was taken and nothing comes out; 1: `out` holds the previous
// row, filtered. `in` and `out` may be the same raster.
VPCORE_CAPI LONG KFProcessRaster(void* memory, const QZRaster* in, QZRaster* out, void* renderer);
// 1 and the held row in `out` when a row is held (the filter is empty
// afterwards); else 0.
VPCORE_CAPI LONG KFFlush(void* memory, QZRaster* out, void* renderer);
// Hand the block to the engine's save and restore callbacks.
VPCORE_CAPI LONG KFSaveState(void* memory, LONG value);
VPCORE_CAPI LONG KFRestoreState(void* memory, LONG value);
