// The QZ wrappers over the common services, and the yield and cancel hooks.
#include "qz_wrappers.h"

#include <nt/resource.h>

#include <csbytes.h>
#include <csmemobj.h>
#include <cssystem.h>

namespace {

constexpr USHORT kResourceType = 300;

// The library-wide resource module: never set, so it is the calling
// process's executable.
HMODULE ResourceModule() { return nullptr; }

}  // namespace

TQZOS QZGetOSVersion() {
  switch (CSGetOSVersion()) {
    case CSOSWin32s: return TQZOSWin32s;
    case CSOSWin95: return TQZOSWin95;
    case CSOSWinNT: return TQZOSWinNT;
    default: return TQZOSUnknown;
  }
}

void QZZeroMem(void* p, ULONG n) { CSZeroMemory(p, n); }

void QZCopyMem(const void* source, void* destination, ULONG n) { CSCopyMemory(source, destination, n); }

// Every failure is out of memory to the caller, and an object that could
// not be filled goes back at once.
LONG QZAllocMemory(ULONG size, CSMemObject** out) {
  if (!out) return kQZOutOfMemory;
  CSMemObject* object = nullptr;
  if (CSAllocMemory(size, CSMemAlignNone, &object, nullptr) != 0) {
    if (object) CSDisposeMemory(object);
    *out = nullptr;
    return kQZOutOfMemory;
  }
  *out = object;
  return 0;
}

LONG QZLockMemory(CSMemObject* object, BYTE** out) {
  return CSLockMemory(object, reinterpret_cast<unsigned char**>(out)) == 0 ? 0 : kQZMemoryFailed;
}

LONG QZUnlockMemory(CSMemObject* object) { return CSUnlockMemory(object) == 0 ? 0 : kQZMemoryFailed; }

LONG QZDisposeMemory(CSMemObject* object) { return CSDisposeMemory(object) == 0 ? 0 : kQZMemoryFailed; }

LONG QZValidateMemory(CSMemObject* object, void*) { return CSValidMemory(object) == 0 ? 1 : 0; }

LONG QZLoadResource(void*, USHORT id, void** out) {
  if (!out) return kQZMemoryFailed;
  *out = nullptr;
  HMODULE module = ResourceModule();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kResourceType));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  if (!loaded) return kQZMemoryFailed;
  *out = loaded;
  return 0;
}

LONG QZDisposeResource(void* resource) {
  FreeResource(static_cast<HGLOBAL>(resource));
  return 0;
}

LONG QZLockResource(void* resource, void** out) {
  if (!out) return kQZMemoryFailed;
  *out = nullptr;
  if (!resource) return kQZMemoryFailed;
  void* address = LockResource(static_cast<HGLOBAL>(resource));
  if (!address) return kQZMemoryFailed;
  *out = address;
  return 0;
}

LONG QZUnlockResource(void*) { return 0; }

LONG QZValidateResource(void*, void*) { return 0; }

LONG QZIsError(long code, void*) { return code < 0 ? 1 : 0; }

int PqxCancel(void*) { return 0; }

int PqxYield(DeviceContext*, int, int) { return 0; }
