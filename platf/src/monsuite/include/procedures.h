// The printer procedures of the status window: the self-test page and what
// the procedures share. The status window's context lends each procedure
// what it needs of the printer: its control call, the start of the
// procedure in its record, and the names and codes of its reports.
#pragma once

#include <cstdint>
#include <functional>

#include <nt/dialog.h>

#include "dialog_state.h"

namespace statmon {

inline constexpr uint32_t kSelfTestState = 3;
inline constexpr uint32_t kCableTestState = 4;
inline constexpr UINT kProcedureMessageStyle = 0x2030;  // task-modal, exclamation
// Printer-control codes of the self-test page.
inline constexpr ULONG kControlPagePending = 109;
inline constexpr ULONG kControlSelfTestPage = 122;
inline constexpr ULONG kControlPageDone = 111;
inline constexpr UINT kSelfTestTemplate = 162;
inline constexpr UINT kSelfTestPicture = 730;
inline constexpr int kMessageMissing = 2;

inline constexpr uint32_t kProcedureProgressMaximum = 3000;  // a whole page

// Set while the self-test page or the cable test of any printer runs.
bool& ProcedureRunning();

// Starts a procedure in the printer's fields: the state, an open job and
// the progress of one page from 0; sets the procedure-running flag.
void StartProcedure(uint32_t& state, int32_t& jobOpen, uint32_t& progressMaximum, uint32_t& progressValue,
                    uint32_t& progressStart, uint32_t newState);

// The same in the printer's record.
void StartProcedure(PRTCONTEXT& context, uint32_t newState);

// The printer's control call (ControlPrinterOfContext): 0 or more on
// success, negative on failure.
using PrinterControl = std::function<LONG(ULONG code, ULONG value)>;

// Where a failed procedure is reported through msgmon.
struct ProcedureReport {
  DWORD printerMonitor = 0;
  uint32_t eventCode = 0;  // the model's first event code
  int32_t modelCode = 0;
};

// The two msgmon strings in a message box; its answer, or kMessageMissing
// when a string is missing.
int ShowMonMessage(DWORD monitor, UINT firstId, UINT secondId, UINT style);

// Asks the user, then sends 109, 122 and 111; a failure sends 111 again
// and is reported. `startProcedure` puts the printer into the self-test
// state once 109 was taken. False when the user declined (nothing sent).
bool RunSelfTest(HWND statusWindow, PRTCONTEXT* context, const PrinterControl& control,
                 const std::function<void()>& startProcedure, uint32_t& pendingServicePages,
                 const ProcedureReport& report);
// The same for the printer of the context: its control call
// (ControlPrinterOfContext), its record, its msgmon handle and the model's
// first event code.
bool RunSelfTest(HWND statusWindow, PRTCONTEXT& context);

}  // namespace statmon
