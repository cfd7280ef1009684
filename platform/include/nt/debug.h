// Debugger output: each call appends its text, UTF-8, to log/debug.log of the
// machine root in one write (a newline is added when the text lacks one), so
// lines of several threads and processes never mix.
#pragma once

#include <nt/base.h>

WINBASEAPI void WINAPI OutputDebugStringW(LPCWSTR text);
WINBASEAPI void WINAPI OutputDebugStringA(LPCSTR text);
