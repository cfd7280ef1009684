// The library entry.
#include <nt/module.h>
#include <pmlman/pmlman.h>

#include "pml_internal.h"

namespace {

// Runs the library's setup and cleanup once per process; a FALSE from ProcessAttach fails the
// load, and thread notices change nothing.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return pml::ProcessAttach(instance);
  if (reason == DLL_PROCESS_DETACH) pml::ProcessDetach();
  return TRUE;
}

}  // namespace

BREVANT_DLLMAIN(DllMain)
