// The library entry.
#include <nt/module.h>
#include <p1284mlc/p1284mlc.h>

#include "mlc_internal.h"

namespace {

// Ties the library's setup and cleanup to the process's life, so a failed attach makes the load
// fail.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return mlc::ProcessAttach(instance);
  if (reason == DLL_PROCESS_DETACH) mlc::ProcessDetach();
  return TRUE;
}

}  // namespace

BREVANT_DLLMAIN(DllMain)

int WINAPI WEP(int) { return 1; }
