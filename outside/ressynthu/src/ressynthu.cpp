/*
 * Ties a loaded ressynth library and its DoResSyn entry to a heap record whose address serves as
 * the handle, and gives up both on release.
 */
#include "ressynthu.h"

#include <new>

#include <nt/module.h>

namespace {

using DoResSynFn = int (*)(const RESSYNIMAGE*, const RESSYNIMAGE*);

}  // namespace

int ResSynInit(uintptr_t* handle, int osVersion) {
  if (!handle) return 0;
  *handle = 0;
  HMODULE module = LoadLibraryW(u"ressynth.dll");
  if (!module) return 0;
  auto doResSyn = reinterpret_cast<DoResSynFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DoResSyn")));
  RESSYNHANDLE* record = doResSyn ? new (std::nothrow) RESSYNHANDLE : nullptr;
  if (!record) {
    // Reached when the export is missing or memory ran out; either way the library reference taken
    // above must be given back.
    FreeLibrary(module);
    return 0;
  }
  record->size = sizeof(RESSYNHANDLE);
  record->osVersion = osVersion;
  record->module = HandleToUlong(module);
  record->doResSyn = doResSyn;
  *handle = reinterpret_cast<uintptr_t>(record);
  return 1;
}

int ResSynDeInit(uintptr_t handle) {
  if (!handle) return 1;
  // The size check comes before the module is used.
  auto* record = const_cast<RESSYNHANDLE*>(ResSynRecord(handle));
  if (!record) return 0;
  FreeLibrary(HandleFrom32<HMODULE>(record->module));
  record->size = 0;
  delete record;
  return 1;
}
