// The configuration box of a printer (uires template 6000).
#pragma once

#include <nt/dialog.h>

namespace statmon {

inline constexpr UINT kConfigTemplate = 6000;

// WM_INITDIALOG's lParam: the printer's context. OK ends with IDOK, the
// system Close command with IDCANCEL.
INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace statmon
