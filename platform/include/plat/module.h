// The module loader's own interface: DllMain registration of modules, and the
// native handle behind an HMODULE.
#pragma once

#include <string>

#include <nt/base.h>

namespace plat::module {

typedef BOOL(WINAPI* DllMainFn)(HINSTANCE, DWORD, LPVOID);

// Called from a static initialiser of each module that has a DllMain (see
// BREVANT_DLLMAIN in <nt/module.h>). `dso` is the module's own __dso_handle:
// it tells the loader the module's file, and the process detach is tied to
// it, so that it runs when the module really unloads (or the process ends),
// before the module's static objects are destroyed. The attach runs later:
// at program start for libraries linked at build time, or at the end of the
// LoadLibrary that brought the module in.
PLATAPI void RegisterDllMain(DllMainFn fn, const void* dso);
// Runs the pending process attaches in registration order (dependencies
// first); false when one failed: that module is then detached and marked
// failed, and the attaches after it stay pending.
PLATAPI bool RunPendingAttaches();
// The host file of the module whose attach failed last (for the message).
PLATAPI std::string LastFailedAttach();
// Process detach of every attached module, in reverse order (program end).
PLATAPI void RunDetaches();

// The dlopen handle behind a module handle, or null.
PLATAPI void* NativeHandle(HMODULE module);
// The host file of a module handle, or empty.
PLATAPI std::string HostFile(HMODULE module);

}  // namespace plat::module
