// The status window's maintenance commands, which the tools page and the
// link manager request through the sheet.
#pragma once

#include <nt/base.h>

#include "printer_context.h"

namespace statmon {

// WM_COMMAND ids of the status window.
inline constexpr int kCleaningCommand = 1200;
inline constexpr int kSelfTestCommand = 1201;
inline constexpr int kCableTestCommand = 1203;
inline constexpr int kAlignmentCommand = 1311;
inline constexpr int kConfigCommand = 1312;

// msgmon string pairs of the commands' refusals.
inline constexpr UINT kNotMonitoredTitle = 1314;
inline constexpr UINT kNotMonitoredText = 1870;
inline constexpr UINT kSelfTestTitle = 1861;
inline constexpr UINT kCableTestTitle = 1863;
inline constexpr UINT kNoServiceOnPortText = 1868;  // "FILE" or "GENI"
inline constexpr UINT kSelfTestBusyText = 1860;
inline constexpr UINT kCableTestBusyText = 1862;
inline constexpr UINT kNetworkPrinterText = 1869;

// Printer control through the context's access, activating the printer
// first when its traps are not registered; -1 when the access is not usable.
LONG ControlPrinterOfContext(PRTCONTEXT& context, ULONG code, ULONG value);

// One of the commands above; false for any other id.
bool RunMaintenanceCommand(PRTCONTEXT& context, int command);

}  // namespace statmon
