// Memory, resource and system wrappers in the core's own result codes, for
// the halftoning engines and other outside code, and the yield and cancel
// hooks called between units of work.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vp_results.h"
#include "vpcore_api.h"

class CSMemObject;
struct DeviceContext;

inline constexpr int kYieldSpoolerBlock = 16;

enum TQZOS : int32_t {
  TQZOSWin32s = 0,
  TQZOSWin95 = 1,
  TQZOSWinNT = 2,
  TQZOSUnknown = 4,
};

VPCORE_CAPI TQZOS QZGetOSVersion();
VPCORE_CAPI void QZZeroMem(void* p, ULONG n);
VPCORE_CAPI void QZCopyMem(const void* source, void* destination, ULONG n);
// -1450 for any failure; an object that could not be filled is disposed
// and *out is null.
VPCORE_CAPI LONG QZAllocMemory(ULONG size, CSMemObject** out);
VPCORE_CAPI LONG QZLockMemory(CSMemObject* object, BYTE** out);
VPCORE_CAPI LONG QZUnlockMemory(CSMemObject* object);
VPCORE_CAPI LONG QZDisposeMemory(CSMemObject* object);
VPCORE_CAPI LONG QZValidateMemory(CSMemObject* object, void* unused);
// Resource of numeric name id and numeric type 300 in the library's
// resource module.
VPCORE_CAPI LONG QZLoadResource(void* unused, USHORT id, void** out);
VPCORE_CAPI LONG QZDisposeResource(void* resource);
VPCORE_CAPI LONG QZLockResource(void* resource, void** out);
VPCORE_CAPI LONG QZUnlockResource(void* unused);
VPCORE_CAPI LONG QZValidateResource(void* unused1, void* unused2);
VPCORE_CAPI LONG QZIsError(long code, void* unused);

VPCORE_CAPI int PqxCancel(void* unused);
// 0: nothing in this system cancels through it.
VPCORE_CAPI int PqxYield(DeviceContext* dc, int reason, int value);
