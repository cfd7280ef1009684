// What the display classes' start routines share.
#pragma once

#include <fw/dialog.h>

#include "displayactionthread.h"
#include "format.h"
#include "utility.h"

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
