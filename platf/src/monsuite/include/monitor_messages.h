// The private window messages a monitor start hands to a running monitor.
#pragma once

#include <nt/user.h>

namespace statmon {

inline constexpr UINT UM_MON_SHOW = WM_USER + 8;        // wParam: the start's show command
inline constexpr UINT UM_DSM_ACTIVATEPRINTER = WM_USER + 10;  // wParam: 1 activate, 0 deactivate
inline constexpr UINT UM_MON_KILL = WM_USER + 14;       // destroy the sheet
inline constexpr UINT UM_MON_REQUEST = WM_USER + 16;    // wParam: request code; port in the table's text
inline constexpr UINT UM_MON_ATTACH = WM_USER + 17;     // a job started; port in the table's text
inline constexpr UINT UM_DSM_SETDIALOG = WM_USER + 51;  // wParam: modeless dialog (0 clears)

}  // namespace statmon
