/*
 * Bridges the halftoning callbacks to HalftonedPath. The context pointer handed to each callback
 * is the renderer, cast back before the call. A null renderer yields -4 where a status can be
 * returned.
 */
#include "halftone_callbacks.h"

#include "halftoned_output.h"
#include "vp_renderer.h"

namespace {
constexpr LONG kNotSupported = -5;
constexpr LONG kNoRenderer = -4;

VPRenderer* Renderer(void* context) { return static_cast<VPRenderer*>(context); }
}  // namespace

LONG HTCBSendRasterMayYield(void*) { return 0; }

LONG HTCBGetInputRasterChunkyRow(RasterRow rows[3], void* renderer) {
  return renderer ? HalftonedPath::InputChunky(*Renderer(renderer), rows) : kNoRenderer;
}

// Input of this kind is refused whatever the arguments.
LONG HTCBGetInputRaster32(RasterRow*, void*) { return kNotSupported; }

LONG HTCBGetInputRasterIndex8(RasterRow* row, void* renderer) {
  return renderer ? HalftonedPath::InputIndex8(*Renderer(renderer), row) : kNoRenderer;
}

LONG HTCBGetQZRaster(QZRaster** raster, void* renderer) {
  return renderer ? HalftonedPath::GetRaster(*Renderer(renderer), raster) : kNoRenderer;
}

LONG HTCBSendQZRaster(QZRaster* raster, void* renderer) {
  return renderer ? HalftonedPath::SendRaster(*Renderer(renderer), raster) : kNoRenderer;
}

// The result is a colour, not a status, so a null renderer gives 0, which callers cannot tell from
// a real colour of 0.
ULONG HTCBGetIndexColor(ULONG index, void* renderer) {
  return renderer ? HalftonedPath::IndexColor(*Renderer(renderer), index) : 0;
}

// The entries are positional and must follow the order of the table's fields.
void FillHalftoneCallbacks(HalftoneCallbacks* table) {
  *table = HalftoneCallbacks{HTCBSendRasterMayYield, HTCBGetInputRasterChunkyRow, HTCBGetInputRaster32,
                             HTCBGetInputRasterIndex8, HTCBGetQZRaster,          HTCBSendQZRaster,
                             HTCBSaveData,           HTCBRestoreData,             HTCBGetIndexColor};
}
