// The fourteen entry points under a name prefix (HT or TKHT): each library
// defines them once with its own prefix.
#pragma once

#include <htengine.h>

#include "worlds.h"

// Expands to thin forwarders: P is pasted before each name, so HT gives HTStartJob and TKHT gives
// TKHTStartJob, both calling htengine::StartJob. The definitions carry no linkage of their own;
// they take C linkage and default visibility from the matching declarations in htengine.h, so a
// prefix not declared there would yield C++ names. Only SetConfiguration and HalfToneBand pass the
// caller's context on; the other entries drop it, as they do the reserved arguments. MemoryReq
// answers 0 without looking at any world. Every line but the last needs its trailing backslash,
// and a line comment inside would swallow the rest.
#define HTENGINE_DEFINE_ENTRIES(P)                                                                   \
  int32_t P##InitWorld(uint32_t* worldSlot, uint32_t* worldHandle, int32_t) {                        \
    return htengine::InitWorld(worldSlot, worldHandle);                                              \
  }                                                                                                  \
  int32_t P##DeinitWorld(uint32_t* worldSlot, int32_t) { return htengine::DeinitWorld(worldSlot); } \
  int32_t P##StartJob(uint32_t world, void*) { return htengine::StartJob(world); }                  \
  int32_t P##EndJob(uint32_t world, void*) { return htengine::EndJob(world); }                      \
  int32_t P##StartPage(uint32_t world, void*) { return htengine::StartPage(world); }                \
  int32_t P##FlushRasters(uint32_t world, int32_t) { return htengine::FlushRasters(world); }        \
  int32_t P##EndPage(uint32_t world, void*) { return htengine::EndPage(world); }                    \
  int32_t P##SetConfiguration(uint32_t world, const HalftoneConfig* config, void* context) {        \
    return htengine::SetConfiguration(world, config, context);                                       \
  }                                                                                                  \
  int32_t P##HalfToneBand(uint32_t world, int32_t rows, void* context) {                            \
    return htengine::HalfToneBand(world, rows, context);                                             \
  }                                                                                                  \
  int32_t P##SkipWhiteSpace(uint32_t world, int32_t rows, void*) {                                  \
    return htengine::SkipWhiteSpace(world, rows);                                                    \
  }                                                                                                  \
  int32_t P##SaveState(uint32_t world, int32_t value) { return htengine::SaveState(world, value); } \
  int32_t P##RestoreState(uint32_t world, int32_t value) {                                          \
    return htengine::RestoreState(world, value);                                                     \
  }                                                                                                  \
  int32_t P##MemoryReq(int32_t, int32_t, int32_t) { return 0; }                                     \
  int32_t P##SetHTCB(uint32_t world, const HalftoneCallbacks* callbacks, int32_t) {                 \
    return htengine::SetCallbacks(world, callbacks);                                                 \
  }
