// The engine's worlds and toolkit contexts, named towards the caller by
// 32-bit handles (the caller keeps them in 32-bit fields). Every entry point
// goes through here.
#pragma once

#include <cstdint>

#include <htengine.h>

namespace htengine {

int32_t InitWorld(uint32_t* worldSlot, uint32_t* worldHandle);
int32_t DeinitWorld(uint32_t* worldSlot);
int32_t SetCallbacks(uint32_t world, const HalftoneCallbacks* callbacks);
int32_t StartJob(uint32_t world);
int32_t EndJob(uint32_t world);
int32_t StartPage(uint32_t world);
int32_t EndPage(uint32_t world);
int32_t FlushRasters(uint32_t world);
int32_t SetConfiguration(uint32_t world, const HalftoneConfig* config, void* context);
int32_t HalfToneBand(uint32_t world, int32_t rows, void* context);
int32_t SkipWhiteSpace(uint32_t world, int32_t rows);
int32_t SaveState(uint32_t world, int32_t value);
int32_t RestoreState(uint32_t world, int32_t value);

int32_t ToolkitInit(uint32_t* slot, uint32_t* handle, uint32_t world);
int32_t ToolkitDeinit(uint32_t* slot);
int32_t ToolkitSetCallbacks(uint32_t handle, const HalftoneCallbacks* callbacks);

}  // namespace htengine
