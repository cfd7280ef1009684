// The library's state and the pieces its exports are built from.
#pragma once

#include <string>
#include <string_view>

#include <nt/kernel.h>

namespace vcomm {

// Per process (the library's state).
extern HANDLE hEntryMutex;         // "Mutex_vcomm", around all shared-table work
extern BOOL fUseQZECP;             // the ECP switch, read at load
extern DWORD dwUseDigitalFilter;   // "DigitalFilterEnable"
extern DWORD dwBidiMode;           // "CurrentBidiMode"
extern WCHAR tRegistryRoot[260];   // key path under HKEY_LOCAL_MACHINE, empty until set

constexpr size_t kMaxRegistryRoot = 259;

// Port names.
DWORD PortType(std::u16string_view port);
// 0 to 2 for LPT1 to LPT3, else -1 (no shared table).
int PortIs(std::u16string_view port);
std::u16string WithoutColon(std::u16string_view port);
// The device a parallel port opens: "\\.\QZMn" with the ECP switch on, else
// "\\.\LPTn".
std::u16string ParallelDevice(std::u16string_view port);

// Opens a device as the library opens its ports: reading and writing,
// shared for reading only, open-always, sequential access.
HANDLE OpenPortDevice(const std::u16string& device);

// The shared port table.
BOOL CreateOwnFileHandle(const WCHAR* port, HANDLE* handle, int mode);
BOOL DeleteOwnFileHandle(const WCHAR* port, HANDLE handle);

// Prepares a parallel port its first opener has just opened.
BOOL SetPort(HANDLE handle, BYTE inputMode, BYTE outputMode);
// The printer command sequence that switches its digital filter on.
std::string FilterSequence();

// Registry values.
BOOL QZECPIsOn();
void SetBidiModeInRegistry();

// The device control call of an escape function: TRUE or FALSE.
BOOL PortControl(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);

// Narrow port name to wide (ANSI code page); false when it cannot be converted.
bool WidePort(const char* port, std::u16string* out);

}  // namespace vcomm
