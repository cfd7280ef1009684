// What the display classes' start routines share.
#pragma once

#include <cstdint>

#include <fw/dialog.h>

#include "displayactionthread.h"
#include "format.h"
#include "utility.h"

// Messages of the dialogs' own library (CPrjErrorObjectResourceDLL).
enum ProjectMessage : uint32_t {
  kPrjDisplayFailed = 24,       // a display could not be shown or could not save
  kPrjFontInstallStopped = 25,  // only the font manager's install is given up
  kPrjNotAdministrator = 26,
};

// A dialog of a display: it becomes its thread's main window when it opens.
class CDisplayDialog : public fw::Dialog {
 public:
  CDisplayDialog(UINT templateId, CDisplayActionThread* thread) : fw::Dialog(templateId, nullptr), thread_(thread) {}
  BOOL OnInitDialog() override;
  CDisplayActionThread* Thread() const { return thread_; }

 protected:
  // Brings the dialog to the foreground; false when it cannot.
  bool ComeForward() const;
  CDisplayActionThread* thread_;
};

// Logs the line and reports project message 24 from the source file.
void DisplayFailed(WView source, uint32_t line, WView logText);

// Finds the thread's display action and makes the library that holds its
// dialogs the resource module of the process (loaded for good).
void UseDisplayResources(CDisplayActionThread* thread);
// The common start routine: the dialog becomes the thread's main window,
// runs modally on the display's resources, and the display fails only when
// it ended with IDABORT (or, with failWhenNotShown, could not be shown).
int RunDisplay(fw::Dialog& dialog, int& keepThread, CDisplayActionThread* thread, bool failWhenNotShown = false);
// Waits without time-out for the event "BackgroundWindowUp" when some
// program made it; logs its absence and goes on.
void WaitForBackgroundWindow();
// A dialog that ended without being shown (IDABORT or -1).
inline bool NotShown(INT_PTR result) { return result == IDABORT || result == -1; }
// A string of the resource module; empty when it has none.
WString ResourceString(UINT id);
// A control's text with its template's format applied to the argument.
WString FormatControl(HWND dialog, int id, const FormatArg& argument);
