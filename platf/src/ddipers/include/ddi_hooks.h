// The user-mode driver hooks the spooler calls for every print job.
#pragma once

#include <cstdint>

#include <nt/base.h>

// Exports the per-job entry points with unmangled C names and default visibility, so lookup by
// name works even when other symbols are hidden.
#define DDIPERS_API extern "C" __attribute__((visibility("default")))

// The handle returned here is the driver argument of the hooks below.
DDIPERS_API HANDLE WINAPI DrvSplStartDoc(HANDLE printer, DWORD jobId);
DDIPERS_API BOOL WINAPI DrvSplStartPage(HANDLE driver);
DDIPERS_API BOOL WINAPI DrvSplWritePrinter(HANDLE driver, LPVOID buffer, DWORD count, LPDWORD written);
DDIPERS_API BOOL WINAPI DrvSplEndPage(HANDLE driver);
DDIPERS_API void WINAPI DrvSplEndDoc(HANDLE driver);
DDIPERS_API void WINAPI DrvSplAbort(HANDLE driver);
DDIPERS_API void WINAPI DrvSplClose(HANDLE driver);
