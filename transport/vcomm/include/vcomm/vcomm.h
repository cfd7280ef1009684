// vcomm: the port-access library, the lowest layer of the transport. Opens
// a printer port (a parallel port LPT1 to LPT3 once on the machine, later
// openers getting duplicates through the shared port table), reads and
// writes it with time-outs, passes IEEE 1284 requests to the parallel-port
// driver and reads the printer's device ID.
#pragma once

#include <nt/kernel.h>

#define VCOMM_API extern "C" __attribute__((visibility("default")))

// Port types.
#define VCOMM_PORT_PARALLEL 1
#define VCOMM_PORT_SERIAL 2
#define VCOMM_PORT_OTHER 4

// mode 1: bidirectional use (input mode 4, output mode 8); any other value:
// input mode 4, output mode 2. Null on failure.
VCOMM_API HANDLE VCOMM_OpenCommA(const char* port, int mode);
VCOMM_API HANDLE VCOMM_OpenCommW(const WCHAR* port, int mode);
VCOMM_API BOOL VCOMM_CloseComm(HANDLE handle);
VCOMM_API BOOL VCOMM_ReadComm(HANDLE handle, BYTE* buffer, int count, DWORD* read);
VCOMM_API BOOL VCOMM_WriteComm(HANDLE handle, const BYTE* data, int count, DWORD* written);
// The last read or write error of a parallel handle of this process.
VCOMM_API DWORD VCOMM_GetLastError(HANDLE handle);
VCOMM_API DWORD VCOMM_ClearCommError(HANDLE handle, int ignored, DWORD* errors);
VCOMM_API BOOL VCOMM_EscapeCommFunction(HANDLE handle, int function, void* in, void* out);
VCOMM_API BOOL VCOMM_GetPrinterDataFromPortA(HANDLE handle, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                             DWORD outSize, DWORD* returned);
VCOMM_API BOOL VCOMM_GetPrinterDataFromPortW(HANDLE handle, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                             DWORD outSize, DWORD* returned);
VCOMM_API BOOL VCOMM_GetPrinterDataA(const char* port, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                     DWORD outSize, DWORD* returned);
VCOMM_API BOOL VCOMM_GetPrinterDataW(const WCHAR* port, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                     DWORD outSize, DWORD* returned);
// TRUE whenever the port opened, also when the request failed (the buffer
// then stays zero): callers test the length bytes.
VCOMM_API BOOL VCOMM_GetDeviceIdA(const char* port, char* buffer, int size, DWORD* returned);
VCOMM_API BOOL VCOMM_GetDeviceIdW(const WCHAR* port, char* buffer, int size, DWORD* returned);
VCOMM_API DWORD VCOMM_GetPortTypeA(const char* port);
VCOMM_API DWORD VCOMM_GetPortTypeW(const WCHAR* port);
VCOMM_API BOOL VCOMM_ReadCommandA(const char* port, BYTE* buffer, int count, DWORD* read);
VCOMM_API BOOL VCOMM_ReadCommandCommW(const WCHAR* port, BYTE* buffer, int count, DWORD* read);
VCOMM_API BOOL VCOMM_WriteCommandCommA(const char* port, const BYTE* data, int count, DWORD* written);
VCOMM_API BOOL VCOMM_WriteCommandCommW(const WCHAR* port, const BYTE* data, int count, DWORD* written);
VCOMM_API BOOL VCOMM_InitializeRegistryValues(const WCHAR* keyPath);
