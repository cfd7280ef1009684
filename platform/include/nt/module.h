// Modules: loading the system's libraries by their Windows names, binding
// entry points, and DllMain.
//
// "name.DLL" (".drv", ".exe" or no extension, any case, any folder: only the
// base name counts) is the built shared object name.so of the module folder.
// "kernel32", "user32", "gdi32", "advapi32", "spoolss" and "winspool.drv"
// are the platform library itself. Module handles are 32-bit values: the
// program is 0x00400000, libraries 0x10000000 + k * 0x10000.
#pragma once

#include <nt/base.h>
#include <plat/module.h>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// A second load of a module returns the same handle and counts it. The
// module's DllMain (and those of the dependencies it brings in, those first)
// gets DLL_PROCESS_ATTACH with lpReserved NULL; a FALSE answer unloads it
// again and the call fails with ERROR_DLL_INIT_FAILED. ERROR_MOD_NOT_FOUND
// for an unknown module, ERROR_FILENAME_EXCED_RANGE for a name of MAX_PATH
// characters or more, ERROR_INVALID_PARAMETER for a null name.
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
WINBASEAPI HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
// flags 0, or LOAD_LIBRARY_AS_DATAFILE: loaded for its data, without DllMain
// (a later ordinary load runs it). `file` must be null.
WINBASEAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// The last free of a module that is not otherwise in use unloads it, after
// DLL_PROCESS_DETACH with lpReserved NULL. Libraries linked at build time
// stay.
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE module);
// The module's own export of that name (not one of its dependencies');
// ordinals fail with ERROR_PROC_NOT_FOUND. A null module is the program.
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// A module already in the process, not counted; null is the program.
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
// "C:\WINNT\system32\name.dll" ("name.exe" for the program, "kernel32.dll"
// for the platform). The count copied without the terminator; when the
// buffer is too small, size - 1 characters and a terminator, the result is
// size and the error ERROR_INSUFFICIENT_BUFFER.
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
WINBASEAPI DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// Thread notifications are never sent; accepted for any loaded module.
WINBASEAPI BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);
// Kept and returned; the platform never shows error boxes anyway.
WINBASEAPI UINT WINAPI SetErrorMode(UINT mode);

// A module with a DllMain writes BREVANT_DLLMAIN(DllMain) once at file scope.
extern "C" void* __dso_handle __attribute__((visibility("hidden")));
#define BREVANT_DLLMAIN(fn)                                                       \
  namespace {                                                                     \
  [[maybe_unused]] const bool brevantDllMainRegistered_ =                         \
      (::plat::module::RegisterDllMain(&(fn), static_cast<const void*>(&__dso_handle)), true); \
  }
