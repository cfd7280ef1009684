// Records the renderer shares with the halftoning engine, the raster filter,
// the raster-stage capture and the plane-row utilities: one declaration,
// which the engine includes too.
#pragma once

#include <cstddef>
#include <cstdint>

#include <halftone_records.h>  // PlaneDescriptor, RasterRow, QZRaster, HalftoneConfig
