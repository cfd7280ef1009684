// The status window of one printer: a modeless dialog that registers for
// its printer's traps, asks for the device state on every message, reports
// it through msgmon and shows it.
#pragma once

#include <cstdint>

#include <nt/dialog.h>

#include "status_meter.h"  // the meter control

namespace statmon {

// Controls of the uires status templates.
inline constexpr int kPrinterTitleControl = 954;
inline constexpr int kPrinterListControl = 924;
inline constexpr int kCancelJobControl = 919;
inline constexpr int kPictureControl = 922;
inline constexpr int kFrameControl = 951;

// The timers; each runs for one status window of the program at a time.
inline constexpr UINT_PTR kPollTimer = 2;
inline constexpr UINT_PTR kRetryTimer = 3;
inline constexpr UINT kPollLocalMs = 2000;
inline constexpr UINT kPollNetworkMs = 12000;
inline constexpr UINT kRetryMs = 5000;

// The duplex dialog's library, its entry and the answer without it.
inline constexpr char16_t kDuplexLibrary[] = u"duplexui.DLL";
inline constexpr char kDuplexEntry[] = "DisplayDuplexDlg";
inline constexpr uint8_t kDuplexUnavailable = 3;
using DisplayDuplexDlgFn = uint8_t (*)(uint32_t owner, uint32_t value);

// The test-automation tool's window.
inline constexpr char16_t kAutomationClass[] = u"RBRuntime";
inline constexpr char16_t kAutomationTitle[] = u"STCCRNT.MST";

// What the status windows share in the program.
struct StatusWindowsState {
  HWND pollTimerWindow = nullptr;   // the window running timer 2
  HWND retryTimerWindow = nullptr;  // the window running timer 3
  HWND automationWindow = nullptr;
};
StatusWindowsState& StatusWindows();

// The top-level window a status window sits in (the sheet), or the window
// itself when it has no parent.
HWND SheetOfStatusWindow(HWND statusWindow);

INT_PTR CALLBACK StatusDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace statmon
