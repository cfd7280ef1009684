// htengine3: the TKHT names and the toolkit context.
#include "entries.h"

extern "C" {
HTENGINE_DEFINE_ENTRIES(TKHT)

int32_t TKInitWorld(uint32_t* slot, uint32_t* handle, uint32_t world, int32_t) {
  return htengine::ToolkitInit(slot, handle, world);
}
// The unnamed last parameter, here and in the neighbouring TK functions, holds its place in the
// signature, but its value is ignored.
int32_t TKDeinitWorld(uint32_t* slot, int32_t) { return htengine::ToolkitDeinit(slot); }
int32_t TKSetHTCB(uint32_t handle, const HalftoneCallbacks* callbacks, int32_t) {
  return htengine::ToolkitSetCallbacks(handle, callbacks);
}
}
