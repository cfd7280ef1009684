// The settings store behind the familiar profile-function signatures. Each
// call makes a store without key prefix, so keys are used unchanged.
#pragma once

#include <nt/base.h>

#include <comsvc_api.h>

// WIN.INI:
COMSVC_API DWORD CISGetProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue,
                                     WCHAR* buffer, DWORD size);
COMSVC_API UINT CISGetProfileInt(const WCHAR* section, const WCHAR* key, UINT defaultValue);
COMSVC_API int CISWriteProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* value);
COMSVC_API int CISWriteProfileInt(const WCHAR* section, const WCHAR* key, UINT value);
// A file the caller names:
COMSVC_API DWORD CISGetPrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue,
                                            WCHAR* buffer, DWORD size, const WCHAR* file);
COMSVC_API UINT CISGetPrivateProfileInt(const WCHAR* section, const WCHAR* key, UINT defaultValue,
                                        const WCHAR* file);
COMSVC_API int CISWritePrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                            const WCHAR* file);
COMSVC_API int CISWritePrivateProfileInt(const WCHAR* section, const WCHAR* key, UINT value, const WCHAR* file);
