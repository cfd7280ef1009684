// The library's start-up: the class library's start-up makes the library's
// application object live.
#include "drvui_module.h"

#include <fw/app.h>
#include <nt/module.h>

namespace {

HINSTANCE gModule = nullptr;

}  // namespace

HINSTANCE DrvuiModule() { return gModule; }

BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      gModule = module;
      return fw::LibraryDllMain(module, reason, reserved);
    case DLL_PROCESS_DETACH:
      if (!fw::LibraryDllMain(module, reason, reserved)) return FALSE;
      gModule = nullptr;
      return TRUE;
    default: return fw::LibraryDllMain(module, reason, reserved);
  }
}
