// The registry: keys holding typed values, in file-backed hives of the
// machine root.
//
// HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT are shared by every user;
// HKEY_CURRENT_USER is the hive of the process's user, and HKEY_USERS holds
// one key per user hive. Key and value names are case-insensitive and keep
// the case they were created with; key names may hold any character but '\',
// which separates the keys of a path. Values are kept byte for byte (a REG_SZ
// stored without its terminator comes back without it). Every call is atomic
// against other processes. Each key has an owner and an access list; an open
// asking for rights the user lacks fails with ERROR_ACCESS_DENIED. As
// documented, the calls return their error (a LONG) instead of setting the
// last error.
#pragma once

#include <nt/base.h>
#include <nt/security.h>
#include <nt/sync.h>

typedef ACCESS_MASK REGSAM;

// The predefined roots (sign-extended 32-bit values).
#define HKEY_CLASSES_ROOT HandleFrom32<HKEY>(0x80000000u)
#define HKEY_CURRENT_USER HandleFrom32<HKEY>(0x80000001u)
#define HKEY_LOCAL_MACHINE HandleFrom32<HKEY>(0x80000002u)
#define HKEY_USERS HandleFrom32<HKEY>(0x80000003u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ (READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)
#define KEY_WRITE (READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY)
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L

#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Key names hold at most 255 characters, value names 16383.
#define REG_MAX_KEY_NAME 255
#define REG_MAX_VALUE_NAME 16383

WINBASEAPI LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
WINBASEAPI LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
WINBASEAPI LONG WINAPI RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
// Creates the missing keys of the path; the security attributes' descriptor,
// when given, sets the new key's owner and access list. Volatile keys are
// kept like the others.
WINBASEAPI LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                       REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                                       LPDWORD disposition);
WINBASEAPI LONG WINAPI RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
WINBASEAPI LONG WINAPI RegCloseKey(HKEY key);

// A null or empty name is the key's default value.
WINBASEAPI LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Sets the default value of the subkey (created when missing) to a REG_SZ.
WINBASEAPI LONG WINAPI RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD size);
// With a null buffer, or one too small (ERROR_MORE_DATA), *size receives the
// true size and *type the type.
WINBASEAPI LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD size);
// String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) come back in the ANSI
// code page, sized in bytes of that form.
WINBASEAPI LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD size);
WINBASEAPI LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR name);

// Subkeys enumerate in case-insensitive name order, values in the order they
// were created. *nameSize counts characters: the room on entry, the length
// without the terminator on success.
WINBASEAPI LONG WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                                     LPWSTR keyClass, LPDWORD classSize, PFILETIME lastWrite);
WINBASEAPI LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                                     LPDWORD type, LPBYTE data, LPDWORD dataSize);
WINBASEAPI LONG WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                        LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                        LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                        LPDWORD securityDescriptorSize, PFILETIME lastWrite);
// Refuses (ERROR_ACCESS_DENIED) a key that has subkeys.
WINBASEAPI LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// The owner and the access list (OWNER_ and DACL_SECURITY_INFORMATION);
// groups and system lists are not kept. Get returns the self-relative form;
// Set takes either form.
WINBASEAPI LONG WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                                         LPDWORD size);
WINBASEAPI LONG WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor);
