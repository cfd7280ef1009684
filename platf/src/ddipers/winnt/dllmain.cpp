/*
 * Turns off per-thread attach and detach notifications when a process loads the library.
 */
#include <nt/kernel.h>
#include <nt/module.h>

namespace {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

}  // namespace

BREVANT_DLLMAIN(DllMain);
