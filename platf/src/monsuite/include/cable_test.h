// The cable test of a printer: its dialogs, the run through cabletst with
// the meter, and the stored result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nt/dialog.h>

#include "dialog_state.h"

namespace statmon {

inline constexpr UINT kCableTestAskTemplate = 179;
inline constexpr UINT kCableTestRunTemplate = 180;
inline constexpr UINT kCableTestPassedTemplate = 181;
inline constexpr UINT kCableTestFailedTemplate = 182;
inline constexpr LONG kCableTestNotRun = -16;
inline constexpr uint16_t kCableTestFailedValue = 1;
inline constexpr uint16_t kCableTestPassedValue = 2;
inline constexpr char16_t kCableTestLibrary[] = u"cabletst.DLL";
inline constexpr char16_t kCableTestKey[] = u"CableTest";

// The modeless progress dialog; WM_INITDIALOG's lParam is the context.
INT_PTR CALLBACK CableTestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// One run of cabletst on the port with the progress dialog and its meter;
// 0 when the cable passed, kCableTestNotRun when the test could not run.
LONG CableTestOnce(HWND statusWindow, PRTCONTEXT* context, const std::u16string& port,
                   const std::u16string& printerName);

LONG CableTestOnce(HWND statusWindow, PRTCONTEXT& context);

// "CableTest" of the printer's section of statmon.INI (port "," name,
// object id 2); TRUE when stored.
BOOL StoreCableTestResult(uint16_t value, const std::u16string& port, const std::u16string& name);
BOOL StoreCableTestResult(uint16_t value, const PRTCONTEXT& context);

// Asks the user, runs the test and shows its outcome. `procedure` is told
// true when the test starts and false when it ended (the printer's state);
// a failure is stored only when the user confirms it with OK. False when
// the user declined.
bool RunCableTest(HWND statusWindow, PRTCONTEXT* context, const std::u16string& port,
                  const std::u16string& printerName, const std::u16string& storeName,
                  const std::function<void(bool running)>& procedure);
// The same for the printer of the context: its state and meter follow the
// test, and a change of the installed printers that waited for it is
// posted to the sheet at its end.
bool RunCableTest(HWND statusWindow, PRTCONTEXT& context);

}  // namespace statmon
