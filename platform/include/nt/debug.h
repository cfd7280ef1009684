// Debugger output: each call appends its text, UTF-8, to log/debug.log of the
// machine root in one write (a newline is added when the text lacks one), so
// lines of several threads and processes never mix.
#pragma once

#include <cstdarg>

#include <nt/base.h>

WINBASEAPI void WINAPI OutputDebugStringW(LPCWSTR text);
WINBASEAPI void WINAPI OutputDebugStringA(LPCSTR text);

// Message texts. Only FORMAT_MESSAGE_FROM_SYSTEM is served: the text of a
// system error code (language 0 or any: one language here), with its line
// end, cut to fit size characters with the NUL. Answers the characters
// written without the NUL, or 0 with ERROR_MR_MID_NOT_FOUND for a code that
// has no text.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
WINBASEAPI DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                       DWORD size, va_list* args);
// The same texts in UTF-16. With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is
// an LPWSTR* that receives a LocalAlloc block (at least size characters)
// for the caller to LocalFree.
WINBASEAPI DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                       DWORD size, va_list* args);
