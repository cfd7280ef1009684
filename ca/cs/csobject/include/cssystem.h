// Wrappers over the system: starting programs, libraries and entry points,
// string and binary resources, the OS family and the processor class.
// Module and resource handles travel as 32-bit values.
#pragma once

#include <nt/base.h>

#include "comsvc_api.h"

inline constexpr LONG CSSYS_LIBRARY_NOT_LOADED = -2800;
inline constexpr LONG CSSYS_LIBRARY_NOT_FREED = -2801;
inline constexpr LONG CSSYS_NO_ENTRY_POINT = -2802;
inline constexpr LONG CSSYS_PROCESS_NOT_STARTED = -2803;

enum CSOSVersion : int32_t {
  CSOSUnknown = 0,
  CSOSWin32s = 1,
  CSOSWin95 = 2,
  CSOSWinNT = 3,
};

enum TQZSysArch : int32_t {
  TQZArch386 = 2,
  TQZArch486 = 3,
  TQZArchPentium = 4,
  TQZArchPentiumMMX = 5,
  TQZArchNotIntel = 6,
};

extern "C" {
// 0, or -2803 for a null command line or a failed start. The program gets
// showWindow as its start-up show command; nobody waits for it.
COMSVC_API LONG CSCreateProcess(const WCHAR* commandLine, SHORT showWindow);
COMSVC_API LONG CSLoadLibrary(const WCHAR* fileName, ULONG* module);
COMSVC_API LONG CSFreeLibrary(ULONG module);
// *out is null when the entry point is missing (-2802).
COMSVC_API LONG CSGetProcAddress(ULONG module, const char* name, FARPROC* out);
// Length in characters of the string copied (size in characters with the
// terminator); 0 when missing.
COMSVC_API LONG CSLoadString(ULONG module, ULONG id, WCHAR* buffer, USHORT size);
// In the neutral language; 0 when missing. name and type may be numeric
// ids (MAKEINTRESOURCEW).
COMSVC_API ULONG CSFindResource(ULONG module, const WCHAR* name, const WCHAR* type);
COMSVC_API ULONG CSSizeofResource(ULONG module, ULONG resource);
COMSVC_API ULONG CSLoadResource(ULONG module, ULONG resource);
COMSVC_API void* CSLockResource(ULONG loaded);
COMSVC_API LONG CSUnlockResource(ULONG loaded);
COMSVC_API BOOL CSFreeResource(ULONG loaded);
COMSVC_API CSOSVersion CSGetOSVersion();
COMSVC_API TQZSysArch CSSystemArchitecture();
COMSVC_API BOOL CSHaveFloatingPoint();
}
