// The message library: message texts, error texts and error pictures by
// number. It shows its messages through the platform's message box (whose
// responder never blocks), records every call in the machine's log
// (log/msgmon.log) and keeps no state beyond its monitor handles.
#pragma once

#include <nt/base.h>

#define MSGMON_API extern "C" __attribute__((visibility("default")))

// A monitor handle for a name; 0 when none can be had.
MSGMON_API DWORD MonUseMonitor(const WCHAR* name);
MSGMON_API void MonFreeMonitor(DWORD monitor);
// Nonzero when the string id has a text (copied, cut to size - 1).
MSGMON_API int MonLoadString(DWORD monitor, UINT id, WCHAR* buffer, int size);
// Shows the text of a message id with the source line and file; 1. A code
// that tells nothing (0, a bare page completion) or the one this monitor
// showed last is only logged.
MSGMON_API int MonDoError(DWORD monitor, DWORD messageId, WORD line, WORD extra, DWORD owner, const WCHAR* sourceFile,
                          SHORT severity);
// A message box with the two texts; the button pressed (IDOK 1...).
MSGMON_API int MonDoMessage(DWORD monitor, const WCHAR* first, const WCHAR* second, UINT style);
// The bitmap of an id from a resource library, for the caller to draw and
// delete; 0 when the library has none. An id above 16 bits names the
// library's bitmap of its high word (0xA0000: bitmap 10).
MSGMON_API HANDLE MonLoadErrorBitmap(HMODULE module, UINT bitmapId);
// Opens the help link of a letter and context for a model: recorded; 1.
MSGMON_API int MonDoQuintorLink(int letter, int context, int modelCode);
