// One way for every component of the printing path to record an internal
// failure and to show a failure to the user.
#pragma once

#include <nt/base.h>

// Records the last internal failure (code, source file name without its
// folders, line) in section "Common" of the type-0 settings store with
// object id 0, where any process can read it. Always 0.
LONG PqxLogInternalError(LONG code, const WCHAR* sourcePath, int line);

// Shows the message of code through the message library's monitor
// "PQXERROR-" + name, with the line and file last recorded; codes without a
// message (a cancelled job among them) show nothing. Always 0.
LONG PqxHandleError(LONG code, const WCHAR* name, short extra);
