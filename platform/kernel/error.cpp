/*
 * Keeps one last error code per thread, starting at zero.
 */
#include <nt/base.h>

namespace {
thread_local DWORD tLastError = 0;
}

DWORD WINAPI GetLastError(void) { return tLastError; }
void WINAPI SetLastError(DWORD code) { tLastError = code; }
