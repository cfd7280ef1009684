// String and character routines, formatting, code-page conversion and
// MulDiv. The narrow ("A") forms work in the ANSI code page (1252).
#pragma once

#include <cstdarg>

#include <nt/base.h>

// --- Arithmetic ----------------------------------------------------------------

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is
// 0 or the result does not fit 32 bits.
WINBASEAPI int WINAPI MulDiv(int a, int b, int c);

// --- Strings -------------------------------------------------------------------

// A null string has length 0; a copy or append given a null pointer returns
// null. Comparisons are ordinal (the case-insensitive ones after plat::UpperChar
// on both sides), treat null as empty and return -1, 0 or 1.
WINBASEAPI int WINAPI lstrlenW(LPCWSTR s);
WINBASEAPI int WINAPI lstrlenA(LPCSTR s);
WINBASEAPI LPWSTR WINAPI lstrcpyW(LPWSTR dest, LPCWSTR source);
WINBASEAPI LPSTR WINAPI lstrcpyA(LPSTR dest, LPCSTR source);
// Copies at most max - 1 characters and always a NUL (nothing for max <= 0).
WINBASEAPI LPWSTR WINAPI lstrcpynW(LPWSTR dest, LPCWSTR source, int max);
WINBASEAPI LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR source, int max);
WINBASEAPI LPWSTR WINAPI lstrcatW(LPWSTR dest, LPCWSTR source);
WINBASEAPI LPSTR WINAPI lstrcatA(LPSTR dest, LPCSTR source);
WINBASEAPI int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
WINBASEAPI int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
WINBASEAPI int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b);
WINBASEAPI int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);

// --- Characters ----------------------------------------------------------------

// A pointer whose high bits are zero carries one character in its low word
// and the result carries the converted one; otherwise the string is
// converted in place and returned.
WINBASEAPI LPWSTR WINAPI CharUpperW(LPWSTR s);
WINBASEAPI LPSTR WINAPI CharUpperA(LPSTR s);
WINBASEAPI LPWSTR WINAPI CharLowerW(LPWSTR s);
// Converts length characters in place; returns how many were processed.
WINBASEAPI DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD length);
// The next character, or s itself at the terminator.
WINBASEAPI LPWSTR WINAPI CharNextW(LPCWSTR s);
WINBASEAPI BOOL WINAPI IsCharAlphaW(WCHAR c);
WINBASEAPI BOOL WINAPI IsCharAlphaNumericW(WCHAR c);
WINBASEAPI BOOL WINAPI IsCharUpperW(WCHAR c);
WINBASEAPI BOOL WINAPI IsCharLowerW(WCHAR c);

// --- Formatting ----------------------------------------------------------------

// %[-][#][0][width][.precision][h|l|w|I64]type with types c C d i u x X s S p
// and %%. No floating point and no '*'. In the W form %s and %c are wide and
// %S and %C narrow, the reverse in the A form; h forces narrow, l (or w) wide. A
// null string prints "(null)"; an unknown type prints its character. Writes
// at most 1024 characters with the NUL; returns the count without it.
#define WSPRINTF_LIMIT 1024
WINBASEAPI int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args);
WINBASEAPI int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
WINBASEAPI int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...);
WINBASEAPI int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...);

// --- Code pages ----------------------------------------------------------------

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

// 1252, 437 and UTF-8 natively, other code pages through iconv. A count of
// -1 takes the source up to and with its NUL; an output size of 0 asks for
// the size. Errors: ERROR_INSUFFICIENT_BUFFER (nothing written),
// ERROR_INVALID_PARAMETER (null or overlapping buffers, zero count, unknown
// code page), ERROR_INVALID_FLAGS, ERROR_NO_UNICODE_TRANSLATION (invalid input
// with MB_ERR_INVALID_CHARS; without it each bad sequence becomes U+FFFD).
WINBASEAPI int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest,
                                          int destChars);
// Characters the code page lacks become the default character (the first
// byte of defaultChar, else '?') and set *usedDefaultChar; no best-fit
// mapping. For UTF-7 and UTF-8 both must be null.
WINBASEAPI int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceChars, LPSTR dest,
                                          int destBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar);
// GetACP: the machine's ANSICodePage (machine.ini) when it can be
// converted, else 1252; GetOEMCP: 437.
WINBASEAPI UINT WINAPI GetACP(void);
WINBASEAPI UINT WINAPI GetOEMCP(void);
