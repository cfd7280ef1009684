// The private window messages of the status monitor: those a monitor start
// hands to a running monitor, and those of the status windows (senders and
// parameters beside each).
#pragma once

#include <nt/user.h>

namespace statmon {

inline constexpr UINT UM_MON_SHOW = WM_USER + 8;        // wParam: the start's show command
inline constexpr UINT UM_MON_KILL = WM_USER + 14;       // destroy the sheet
inline constexpr UINT UM_MON_REQUEST = WM_USER + 16;    // wParam: request code; port in the table's text
inline constexpr UINT UM_MON_ATTACH = WM_USER + 17;     // a job started; port in the table's text
inline constexpr UINT UM_DSM_SETDIALOG = WM_USER + 51;  // wParam: modeless dialog (0 clears)

// To a status window unless said otherwise.
inline constexpr UINT UM_DSM_TRAP = WM_USER + 6;              // wParam: state request (16 or 11); the event list
inline constexpr UINT UM_DSM_CLOSE = WM_USER + 7;             // job or monitoring ended; forwarded to the sheet
inline constexpr UINT UM_DSM_ACTIVATEPRINTER = WM_USER + 10;  // wParam: 1 activate, 0 deactivate
inline constexpr UINT UM_DSM_PAINT = WM_USER + 11;            // wParam 1: draw onto the minimised sheet
inline constexpr UINT UM_DSM_FINDAUTOMATION = WM_USER + 15;   // look for the test-automation window
inline constexpr UINT UM_MON_SELECTPRINTER = WM_USER + 18;    // to the sheet; lParam: port (in-process pointer)
inline constexpr UINT UM_DSM_DUPDLG = WM_USER + 19;           // wParam: duplex value; lParam: BYTE* answer
inline constexpr UINT UM_DSM_PAGEBEGIN = WM_USER + 20;        // wParam: the job's page count (unused)
inline constexpr UINT UM_DSM_IODONE = WM_USER + 21;           // forwarded to the sheet
inline constexpr UINT UM_DSM_DIALOGRESULT = WM_USER + 50;     // wParam: 1 or 4, handled as a trap

// To the test-automation window.
inline constexpr UINT UM_AUTOMATION_PAGEDONE = WM_USER;       // a page or service page completed
inline constexpr UINT UM_AUTOMATION_CLOSED = WM_USER + 1;     // UM_DSM_CLOSE was handled

}  // namespace statmon
