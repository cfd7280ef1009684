// Libraries, entry points and resources. Module handles travel as 32-bit
// values; the platform's module and resource handles always fit them.
#include <nt/kernel.h>

#include "cssystem.h"

namespace {

// Lets callers work with the platform's libraries and resources through 32-bit values, widening
// each value to a handle on the way in and narrowing it on the way out. CSFindResource gives the
// value that CSSizeofResource and CSLoadResource take, and the value from CSLoadResource goes to
// CSLockResource, which yields the pointer to the data. A resource value means something only
// together with the module it was found in.
HMODULE Module(ULONG module) { return HandleFrom32<HMODULE>(module); }

}  // namespace

LONG CSLoadLibrary(const WCHAR* fileName, ULONG* module) {
  HMODULE h = LoadLibraryW(fileName);
  // On failure *module keeps its old content, so callers must test the result first.
  if (!h) return CSSYS_LIBRARY_NOT_LOADED;
  *module = HandleToUlong(h);
  return 0;
}

LONG CSFreeLibrary(ULONG module) { return FreeLibrary(Module(module)) ? 0 : CSSYS_LIBRARY_NOT_FREED; }

LONG CSGetProcAddress(ULONG module, const char* name, FARPROC* out) {
  *out = GetProcAddress(Module(module), name);
  return *out ? 0 : CSSYS_NO_ENTRY_POINT;
}

LONG CSLoadString(ULONG module, ULONG id, WCHAR* buffer, USHORT size) {
  return LoadStringW(HandleFrom32<HINSTANCE>(module), id, buffer, size);
}

ULONG CSFindResource(ULONG module, const WCHAR* name, const WCHAR* type) {
  // FindResourceExW takes the type before the name, the reverse of this function's own order.
  return HandleToUlong(FindResourceExW(Module(module), type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)));
}

ULONG CSSizeofResource(ULONG module, ULONG resource) {
  return SizeofResource(Module(module), HandleFrom32<HRSRC>(resource));
}

ULONG CSLoadResource(ULONG module, ULONG resource) {
  return HandleToUlong(LoadResource(Module(module), HandleFrom32<HRSRC>(resource)));
}

void* CSLockResource(ULONG loaded) { return LockResource(UlongToHandle(loaded)); }

LONG CSUnlockResource(ULONG) { return 0; }

BOOL CSFreeResource(ULONG loaded) { return FreeResource(UlongToHandle(loaded)); }
