// Time: tick count, performance counter, sleeping, system and local time.
#pragma once

#include <nt/base.h>

// Milliseconds since the machine started (the platform clock).
WINBASEAPI DWORD WINAPI GetTickCount(void);
WINBASEAPI ULONGLONG WINAPI GetTickCount64(void);
// A fixed 10 MHz counter: low enough that a caller keeping only the low 32
// bits of counter and frequency does not wrap for seven minutes.
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
WINBASEAPI void WINAPI Sleep(DWORD ms);
WINBASEAPI void WINAPI GetLocalTime(LPSYSTEMTIME st);
WINBASEAPI void WINAPI GetSystemTime(LPSYSTEMTIME st);
WINBASEAPI void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft);
WINBASEAPI BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
WINBASEAPI BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
WINBASEAPI BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
WINBASEAPI BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
WINBASEAPI LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b);
