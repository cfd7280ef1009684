// The per-process table of virtual printers, keyed by the upper-cased port
// and short printer name, with the per-printer busy, cancel and alignment
// words. Every operation runs under the machine-wide mutex "ppi".
#pragma once

#include <nt/base.h>

#include "vp_results.h"
#include "vpcore_api.h"

class VirtualPrinter;

inline constexpr int kVPRegistrySlots = 10;
inline constexpr LONG kVPPortBusy = 900;
inline constexpr LONG kVPPortNotBusy = 901;

VPCORE_CAPI LONG VPGetPointer(WCHAR* port, WCHAR* identityPort, WCHAR* shortPrinterName, WCHAR* fullPrinterName,
                              VirtualPrinter** out, long* creatorValue);
VPCORE_CAPI LONG VPFindPointer(WCHAR* port, WCHAR* shortPrinterName, VirtualPrinter** out);
VPCORE_CAPI LONG VPCreate(WCHAR* port, WCHAR* identityPort, WCHAR* shortPrinterName, WCHAR* fullPrinterName,
                          VirtualPrinter** out, long creatorValue);
// Releases one binding; the printer is deleted with its entry at the last.
VPCORE_CAPI LONG VPDestroy(VirtualPrinter* printer);
VPCORE_CAPI LONG IsVPPortBusy(WCHAR* port);
VPCORE_CAPI LONG SetPortBusyStatus(WCHAR* port, WCHAR* shortPrinterName, int busy);
VPCORE_CAPI LONG SetVPPortBusy(WCHAR* port, WCHAR* shortPrinterName);
VPCORE_CAPI LONG SetVPPortNotBusy(WCHAR* port, WCHAR* shortPrinterName);
VPCORE_CAPI LONG PqxSetCancelState(WCHAR* port, WCHAR* shortPrinterName, int which, long value);
VPCORE_CAPI LONG PqxGetCancelState(WCHAR* port, WCHAR* shortPrinterName, int which, long* out);
VPCORE_CAPI LONG VPSetAlignState(WCHAR* port, WCHAR* shortPrinterName, long state);
VPCORE_CAPI LONG VPGetAlignState(WCHAR* port, WCHAR* shortPrinterName, long* out);
