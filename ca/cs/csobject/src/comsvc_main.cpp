// The library's entry point: nothing to set up or tear down.
#include <nt/kernel.h>
#include <nt/module.h>

namespace {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // namespace

BREVANT_DLLMAIN(DllMain);
