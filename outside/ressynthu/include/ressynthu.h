// Resolution synthesis for a print job: ResSynInit binds the ressynth
// library and hands out a handle; the graphics driver passes the handle to
// the band engine with every image and text call; ResSynDeInit releases it.
#pragma once

#include <stdint.h>

#include <ressynth/ressynth.h>

#define RESSYNUAPI extern "C" __attribute__((visibility("default")))

// What a handle names. The band engine calls doResSyn through it.
struct RESSYNHANDLE {
  uint32_t size;  // sizeof(RESSYNHANDLE): a handle of another build is refused
  int32_t osVersion;
  uint32_t module;  // the ressynth library
  int (*doResSyn)(const RESSYNIMAGE* source, const RESSYNIMAGE* destination);
};

// The record behind a handle, or null for 0 or a record of another size.
inline const RESSYNHANDLE* ResSynRecord(uintptr_t handle) {
  const RESSYNHANDLE* record = reinterpret_cast<const RESSYNHANDLE*>(handle);
  return record && record->size == sizeof(RESSYNHANDLE) ? record : nullptr;
}

// Nonzero with *handle set when synthesis can run (the ressynth library
// loads and exports DoResSyn); 0 with *handle 0 otherwise.
RESSYNUAPI int ResSynInit(uintptr_t* handle, int osVersion);
// Releases a handle of ResSynInit; 0 is ignored. 1, or 0 for a handle that
// is not one.
RESSYNUAPI int ResSynDeInit(uintptr_t handle);
