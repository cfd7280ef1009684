// The module loader's own interface: DllMain registration of modules linked
// at build time, and the native handle behind an HMODULE.
#pragma once

#include <string>

#include <nt/base.h>

namespace plat::module {

typedef BOOL(WINAPI* DllMainFn)(HINSTANCE, DWORD, LPVOID);

// Called from a static initialiser of each module that has a DllMain (see
// BREVANT_DLLMAIN in <nt/module.h>). `anchor` is any address inside the
// module. The attach runs later: at program start for libraries linked at
// build time, or at the end of the LoadLibrary that brought the module in.
PLATAPI void RegisterDllMain(DllMainFn fn, const void* anchor);
// Runs the pending process attaches in registration order; false when one
// failed (its module is then detached and marked failed).
PLATAPI bool RunPendingAttaches();
// Process detach of every attached module, in reverse order (program end).
PLATAPI void RunDetaches();

// The dlopen handle behind a module handle, or null.
PLATAPI void* NativeHandle(HMODULE module);
// The host file of a module handle, or empty.
PLATAPI std::string HostFile(HMODULE module);

}  // namespace plat::module
