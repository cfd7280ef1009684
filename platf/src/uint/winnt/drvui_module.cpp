// The library's start-up: the class library's start-up makes the library's
// application object live.
#include "drvui_module.h"

#include <fw/app.h>
#include <nt/module.h>

#include "mfcdll_app.h"

namespace {

// Keeps the library's module handle and its application object, and ties both to process attach
// and detach. The handle is set before the class library starts, withdrawn if that fails, and
// cleared on detach after the class library has shut down.
HINSTANCE gModule = nullptr;
C_MfcdllApp theApp;

}  // namespace

HINSTANCE DrvuiModule() { return gModule; }
C_MfcdllApp& TheApp() { return theApp; }

BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      gModule = module;
      if (fw::LibraryDllMain(module, reason, reserved)) return TRUE;
      gModule = nullptr;
      return FALSE;
    case DLL_PROCESS_DETACH:
      if (!fw::LibraryDllMain(module, reason, reserved)) return FALSE;
      gModule = nullptr;
      return TRUE;
    default: return fw::LibraryDllMain(module, reason, reserved);
  }
}
