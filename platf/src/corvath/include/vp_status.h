// The status monitor's command line and the flat status entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/base.h>

#include "vpcore_api.h"

struct _devstate;

inline constexpr char16_t kStatusMonitorFile[] = u"statmon.EXE";
inline constexpr size_t kStatusMonitorLineChars = 160;

// "statmon.EXE <port>,<model number>"; false when it does not fit.
VPCORE_API bool BuildStatusMonitorLine(const WCHAR* port, uint32_t modelNumber, WCHAR* out, size_t capacity);
VPCORE_CAPI LONG VPStartDSM(WCHAR* port, WCHAR* shortPrinterName);
VPCORE_CAPI LONG VPFindState(WCHAR* port, WCHAR* shortPrinterName, _devstate* state, ULONG buffer, UINT request);
