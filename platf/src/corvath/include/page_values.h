// Values that every reader of a page derives the same way, so they are
// derived here only: the plane resolutions a print mode gives, and the
// printable size of a paper format. The stored layouts do not change.
#pragma once

#include <cstdint>

#include "printmode.h"
#include "vpcore_api.h"

// The black and colour plane resolutions (x, y) of a print mode for a
// device resolution: a black resolution of 0 in either direction, and a
// colour resolution of 0 in either direction or of 300 by 300, mean the
// device resolution. `turned` exchanges x and y of both.
VPCORE_API void ModePlaneResolutions(const PrintMode& mode, const uint16_t device[2], bool turned, uint16_t black[2],
                                     uint16_t colour[2]);

// Printable width and height of the words of a paper format (width,
// height, ..., margins left, right, top and bottom at 6 to 9).
inline int32_t PrintableWidth(const uint16_t* format) { return int32_t(format[0]) - format[6] - format[7]; }
inline int32_t PrintableHeight(const uint16_t* format) { return int32_t(format[1]) - format[8] - format[9]; }
