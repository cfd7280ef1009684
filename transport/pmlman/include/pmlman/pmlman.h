// pmlman: the printer-management (PML) client of the parallel ports LPT1 to
// LPT3 (ports 0 to 2), over MLC message channels to the printer's socket 1.
// Clients are shared by every process that loads it: a client handle (slot
// + 1) is valid in each of them. Results are in pmlman/pml_codes.h.
#pragma once

#include <nt/kernel.h>
#include <nt/user.h>

#include <pmlman/pml_codes.h>

#define PML_API extern "C" __attribute__((visibility("default")))

// A callback client's notice: wParam 0; lParam high word the client
// handle, low word the kind (PML_NOTICE_TRAP, PML_NOTICE_LINK_LOST).
typedef void(WINAPI* PMLCALLBACK)(WPARAM wParam, LPARAM lParam);

// A window client gives window and message, a callback client a callback
// and no window, a polling client neither.
PML_API LONG WINAPI PMLRegister(BYTE port, HWND window, WORD message, PMLCALLBACK callback, WORD* client);
PML_API void WINAPI PMLUnRegister(WORD client);
// The value length handed over, or a negative result.
PML_API LONG WINAPI PMLGetObjectValue(WORD client, const BYTE* id, WORD idLength, BYTE* value, WORD size, BYTE* type,
                                      WORD* length);
PML_API LONG WINAPI PMLSetObjectValue(WORD client, const BYTE* id, WORD idLength, const BYTE* value, BYTE type,
                                      int valueLength, BYTE* reply, int replySize, WORD* replyLength);
PML_API LONG WINAPI PMLEnableNotification(WORD client, const BYTE* id, WORD idLength, WORD tag);
// 1, or 0 when the printer answered the disable request, or negative.
PML_API LONG WINAPI PMLDisableNotification(WORD client, const BYTE* id, WORD idLength);
// 1 when a trapped value was handed over, 0 when none is waiting.
PML_API LONG WINAPI PMLReadTrap(WORD client, WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type);
// Builds a SET_REQUEST into out without sending it; *length in: room, out:
// bytes written.
PML_API LONG WINAPI PMLMakeSetXferSyntax(BYTE* out, int* length, const BYTE* id, WORD idLength, const BYTE* value,
                                         BYTE type, int valueLength);
// The text of a result code: characters copied (0, and an empty text, when
// there is none).
PML_API LONG WINAPI PMLGetErrorDetails(LONG code, char* text, int size);

// For the companion program: the manager window, made in its process at
// its start and removed before it ends; and the procedure of that window
// and of the callback clients' hidden windows (class "pmlman_WndClass").
PML_API LONG WINAPI PMLActualInit(DWORD ignored);
PML_API LONG WINAPI PMLActualDeInit(DWORD ignored);
PML_API LRESULT WINAPI PMLManWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
