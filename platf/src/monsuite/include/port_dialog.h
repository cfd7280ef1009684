// The port-selection dialog (uires template 178): which printer a tool
// request is for.
#pragma once

#include <string>
#include <vector>

#include <nt/dialog.h>

namespace statmon {

inline constexpr UINT kPortTemplate = 178;
inline constexpr int kPortList = 924;
// The answer of a dialog closed without a choice; any negative answer
// (also a failed dialog) means no port.
inline constexpr INT_PTR kNoPortChosen = -1;

// The dialog's parameter: the request and the printers' ports in order.
struct PortChoice {
  UINT requestCode = 0;
  std::vector<std::u16string> ports;
  int current = 0;  // index of the current printer
};

// WM_INITDIALOG's lParam: the PortChoice. Ends with the index of the
// chosen port, or kNoPortChosen.
INT_PTR CALLBACK SelPortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace statmon
