// Composite black: pixels the graphics driver drew black into the colour
// band. Thinning clears part of it in a one-bit colour band by a pattern of
// the page density level; separation moves what is left into the one-bit
// black bitmap (1 = ink), so that the black pen prints it. Both work in place.
#pragma once

#include <nt/base.h>

#include "vpcore_api.h"

class BITMAP_OBJ;
struct DeviceContext;

// The colour band is three one-bit planes, 0 = ink. A level above 4 is
// taken as the normal level 2.
VPCORE_API void ThinCompositeBlack(BITMAP_OBJ* colourBand, int level);

// Source raster codes: 1 three one-bit planes (0 = ink), 2 one byte per pixel
// (index 0 is black, 255 white), 64 three byte planes; any other code moves
// nothing. The black bitmap may be finer by a factor of 2 in x and in y.
// 0, or the negative result of PqxYield, which runs every 20 colour rows.
VPCORE_API LONG SeparateCompositeBlack(BITMAP_OBJ* colourBand, BITMAP_OBJ* blackBitmap, int sourceCode,
                                       USHORT colourXRes, USHORT colourYRes, USHORT blackXRes, USHORT blackYRes,
                                       DeviceContext* dc);
