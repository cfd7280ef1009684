// Profile (INI) files: sections of key=value lines.
//
// A bare file name lies in the Windows directory; other names are paths of
// the machine (matched case-insensitively). Section and key names are
// case-insensitive. Values are read trimmed of surrounding blanks and of one
// pair of surrounding quotes. Files are UTF-8 on disk, UTF-16 here. Each call
// is atomic against readers and writers in other processes. A file of the
// Windows directory that the registry's IniFileMapping key sends to the
// registry ("USR:path" under HKEY_CURRENT_USER, "SYS:path" under
// HKEY_LOCAL_MACHINE as its default value) is kept there instead, one subkey
// per section and one string value per key.
//
// Results as documented: the count of characters copied without the
// terminator; a value cut to fit returns size-1; a list of names (null
// section: the sections; null key: the keys of the section) ends with an
// extra NUL and, cut, returns size-2.
#pragma once

#include <nt/base.h>

WINBASEAPI DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                                 DWORD size, LPCWSTR file);
WINBASEAPI DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                                 DWORD size, LPCSTR file);
// A leading decimal number (or 0x hexadecimal); the default when the key is
// missing or empty, 0 when the value does not start with a number.
WINBASEAPI UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file);
WINBASEAPI UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
// The section's entries as key=value strings, ended by an extra NUL.
WINBASEAPI DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file);

// A null value deletes the key, a null key the section; all three null
// flushes (nothing is cached, so it only succeeds).
WINBASEAPI BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// Replaces the keys of the section by the key=value strings of the list
// (ended by an extra NUL); a null list deletes the section.
WINBASEAPI BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR entries, LPCWSTR file);

// The same on WIN.INI.
WINBASEAPI DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                          DWORD size);
WINBASEAPI UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue);
WINBASEAPI BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value);
