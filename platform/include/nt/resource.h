// Resources of modules: string tables and binary resources, looked up by
// type and name (numeric ids or names) in a language.
//
// A module's resources are one resource container (the format is described
// in tools/rescomp/README.md) that the module carries in its read-only data
// under the exported symbol `brevant_resources`; the resource compiler makes
// it and brevant_resource_library links it into a module. A module without
// one has no resources. Resource handles are 32-bit values: the module
// handle plus the entry's index plus one. LoadResource answers the same
// value as a loaded handle; the data stay valid until the module unloads.
// A container that is not sound counts as no resources.
#pragma once

#include <nt/base.h>

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L

// The resource in the neutral language (else the first of any language).
// Names compare without regard to ASCII case. A null module is the program.
WINBASEAPI HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
WINBASEAPI HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource in exactly that language; for the neutral language
// (MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) as FindResourceW.
WINBASEAPI HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// Size in bytes; 0 for a handle this module does not hold.
WINBASEAPI DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
WINBASEAPI HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// The data, read-only; null for a handle that names no loaded resource.
WINBASEAPI LPVOID WINAPI LockResource(HGLOBAL loaded);
// Nothing to release: FALSE, as the original answers.
WINBASEAPI BOOL WINAPI FreeResource(HGLOBAL loaded);
// String id of the module's string table (blocks of 16 under RT_STRING, name
// id / 16 + 1) into buffer: at most size - 1 characters and a terminator;
// the count copied, 0 when missing (ERROR_RESOURCE_NAME_NOT_FOUND) or for a
// null buffer or size below 1 (ERROR_INVALID_PARAMETER). The A form gives
// the text in the ANSI code page.
WINBASEAPI int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);
WINBASEAPI int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
