// Strings and characters in three widths: CS narrow, CSi internal and CSw
// wide. The internal width is wide here, so CSi and CSw behave alike. Case
// and character classes know ASCII only.
#pragma once

#include <nt/base.h>

#include "comsvc_api.h"

extern "C" {
// The buffer holds at least 12 characters.
COMSVC_API char* CSInttotext(int value, char* buffer);
COMSVC_API WCHAR* CSiInttotext(int value, WCHAR* buffer);
COMSVC_API WCHAR* CSwInttotext(int value, WCHAR* buffer);
// The wide forms take at most 19 characters of text.
COMSVC_API int CSTexttoint(const char* text);
COMSVC_API int CSiTexttoint(const WCHAR* text);
COMSVC_API int CSwTexttoint(const WCHAR* text);
// wvsprintf rules; at most 1024 characters with the terminator.
COMSVC_API int CSSprintf(char* buffer, const char* format, ...);
COMSVC_API int CSiSprintf(WCHAR* buffer, const WCHAR* format, ...);
COMSVC_API int CSwSprintf(WCHAR* buffer, const WCHAR* format, ...);
COMSVC_API int CSToupper(int c);
COMSVC_API WCHAR CSiToupper(WCHAR c);
COMSVC_API WCHAR CSwToupper(WCHAR c);
COMSVC_API int CSTolower(int c);
COMSVC_API WCHAR CSiTolower(WCHAR c);
COMSVC_API WCHAR CSwTolower(WCHAR c);
// Keeps its position per thread.
COMSVC_API char* CSStrtok(char* text, const char* delimiters);
COMSVC_API WCHAR* CSiStrtok(WCHAR* text, const WCHAR* delimiters);
COMSVC_API WCHAR* CSwStrtok(WCHAR* text, const WCHAR* delimiters);
COMSVC_API char* CSStrchr(const char* text, int c);
COMSVC_API WCHAR* CSiStrchr(const WCHAR* text, WCHAR c);
COMSVC_API WCHAR* CSwStrchr(const WCHAR* text, WCHAR c);
COMSVC_API char* CSStrrchr(const char* text, int c);
COMSVC_API WCHAR* CSiStrrchr(const WCHAR* text, WCHAR c);
COMSVC_API WCHAR* CSwStrrchr(const WCHAR* text, WCHAR c);
// A null string has length 0.
COMSVC_API int CSStrlen(const char* text);
COMSVC_API int CSiStrlen(const WCHAR* text);
COMSVC_API int CSwStrlen(const WCHAR* text);
COMSVC_API char* CSStrncpy(char* dest, const char* source, int n);
COMSVC_API WCHAR* CSiStrncpy(WCHAR* dest, const WCHAR* source, int n);
COMSVC_API WCHAR* CSwStrncpy(WCHAR* dest, const WCHAR* source, int n);
// The narrow copy and append return null when given a null string.
COMSVC_API char* CSStrcpy(char* dest, const char* source);
COMSVC_API WCHAR* CSiStrcpy(WCHAR* dest, const WCHAR* source);
COMSVC_API WCHAR* CSwStrcpy(WCHAR* dest, const WCHAR* source);
COMSVC_API int CSStrcmpi(const char* a, const char* b);
COMSVC_API int CSiStrcmpi(const WCHAR* a, const WCHAR* b);
COMSVC_API int CSwStrcmpi(const WCHAR* a, const WCHAR* b);
COMSVC_API int CSStrncmpi(const char* a, const char* b, int n);
COMSVC_API int CSiStrncmpi(const WCHAR* a, const WCHAR* b, int n);
COMSVC_API int CSwStrncmpi(const WCHAR* a, const WCHAR* b, int n);
COMSVC_API int CSStrncmp(const char* a, const char* b, int n);
COMSVC_API int CSiStrncmp(const WCHAR* a, const WCHAR* b, int n);
COMSVC_API int CSwStrncmp(const WCHAR* a, const WCHAR* b, int n);
// The narrow form returns exactly -1, 0 or 1.
COMSVC_API int CSStrcmp(const char* a, const char* b);
COMSVC_API int CSiStrcmp(const WCHAR* a, const WCHAR* b);
COMSVC_API int CSwStrcmp(const WCHAR* a, const WCHAR* b);
COMSVC_API char* CSStrcat(char* dest, const char* source);
COMSVC_API WCHAR* CSiStrcat(WCHAR* dest, const WCHAR* source);
COMSVC_API WCHAR* CSwStrcat(WCHAR* dest, const WCHAR* source);
COMSVC_API int CSIslower(int c);
COMSVC_API int CSiIslower(WCHAR c);
COMSVC_API int CSwIslower(WCHAR c);
COMSVC_API int CSIsupper(int c);
COMSVC_API int CSiIsupper(WCHAR c);
COMSVC_API int CSwIsupper(WCHAR c);
COMSVC_API int CSIsalpha(int c);
COMSVC_API int CSiIsalpha(WCHAR c);
COMSVC_API int CSwIsalpha(WCHAR c);
COMSVC_API int CSIsalnum(int c);
COMSVC_API int CSiIsalnum(WCHAR c);
COMSVC_API int CSwIsalnum(WCHAR c);

// Byte to character of the same value, terminator included. The number of
// characters written, or 1 when dest cannot take them (nothing written).
COMSVC_API int CSChar2iChar(WCHAR* dest, const char* source);
// At most n characters and a terminator; the number copied, or 1.
COMSVC_API int CSChar2iCharL(WCHAR* dest, const char* source, unsigned n);
// Characters below 256 to bytes; the bytes before the terminator, or -1 at
// a character of 256 or more (what came before stays, no terminator).
COMSVC_API int CSiChar2Char(char* dest, const WCHAR* source);
}
