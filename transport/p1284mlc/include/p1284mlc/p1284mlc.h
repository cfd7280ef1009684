// p1284mlc: logical channels (MLC) over the IEEE 1284 link of the parallel
// ports LPT1 to LPT3, shared by every process that loads it. Ports are 0 to
// 2; a channel handle is 16 bits, the port in the high byte and the host
// socket (0x80 + slot) in the low byte.
#pragma once

#include <nt/kernel.h>
#include <nt/user.h>

#include <p1284mlc/mlc_codes.h>

#define MLC_API extern "C" __attribute__((visibility("default")))

// Kept for old loaders; does nothing.
MLC_API int WINAPI WEP(int ignored);

// The companion program's set-up with its window: 1 when set up now, 0
// when set-up was already done or the wait-window class cannot be made.
MLC_API LONG WINAPI MLCSetup(HWND window);
// Closes this process's port handles, drops the window classes and the
// companion window, and clears set-up.
MLC_API void WINAPI MLCCleanup();
// The procedure of the wait windows (class "VEILHOST_WndClass").
MLC_API LRESULT WINAPI P1284WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// This process's handle of the port, opened when there is none; 0 on failure.
MLC_API HANDLE WINAPI GetHportVal(DWORD port);
// A new handle of the port for the caller to keep (so the port stays
// open); null for a port above 2 or on failure.
MLC_API HANDLE WINAPI MLCGetPortHandle(DWORD port);
MLC_API LONG WINAPI MLCReleasePortHandle(HANDLE handle);

// The port-access escape function on this process's handle of the channel
// handle's port; its 16-bit result, 0 for a port above 2.
MLC_API DWORD WINAPI MLCEscapeCommFunction(DWORD channel, int function, void* in, DWORD, void* out, DWORD, DWORD);
// The port's IEEE 1284 device ID as text: 1, or MLC_BAD_PORT,
// MLC_DEVICE_FAILURE, MLC_BUFFER_TOO_SMALL (the text with its terminator
// does not fit), MLC_UNRECOVERABLE_ERROR (no memory), MLC_DEVICE_ID_TOO_SHORT.
// Nothing is written outside size bytes of buffer.
MLC_API LONG WINAPI MLCGetDeviceId(DWORD port, char* buffer, int size);
// The port's last link error (0 when none); a nonzero channel handle names
// the port instead and must be a valid channel (else MLC_INVALID_HANDLE).
MLC_API LONG WINAPI MLCGetLastLinkError(DWORD port, DWORD channel);

// The device-ID test: 0 when the port's device ID lists value under key1 or
// key2, MLC_DEVICE_ID_MISMATCH when not, MLC_DEVICE_FAILURE when the ID
// cannot be read or has a bad length.
MLC_API LONG WINAPI MLCCompareDevID(DWORD port, const char* key1, const char* key2, const char* value);

// The call-back of a channel: port, event, owner wParam, message length.
typedef void(WINAPI* MLCCALLBACK)(DWORD port, DWORD event, DWORD ownerWParam, DWORD length);

// Opens a channel to the printer's socket periSocket on the port: 1, or a
// negative MLC result. *handle is written as soon as the slot is known.
MLC_API LONG WINAPI MLCOpenChannel(BYTE port, BYTE periSocket, BYTE type, DWORD* size, WORD* handle, HWND owner,
                                   UINT message, DWORD wParam, MLCCALLBACK callback, BYTE* statusLevel);
MLC_API LONG WINAPI MLCCloseChannel(WORD handle);
// Reads: bytes (stream) or the message length; a null buffer asks what waits.
MLC_API LONG WINAPI MLCRead(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms);
MLC_API LONG WINAPI MLCRead64(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms);
// Writes: bytes written; a null buffer asks how many may go now.
MLC_API LONG WINAPI MLCWrite(WORD handle, const BYTE* buffer, LONG length, WORD block, DWORD ms);
// Polls every link once: 1 when no port's link was idle, else 0.
MLC_API LONG WINAPI MLCPollChannels(WORD autoPing);
MLC_API LONG WINAPI MLCPollChannels2(WORD autoPing, WORD pollType);
MLC_API LRESULT WINAPI CallBackWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

MLC_API LONG WINAPI MLCPingVcomm(WORD handle);
MLC_API LONG WINAPI MLCPingMlc(WORD handle);
MLC_API LONG WINAPI MLCGetSocketInfo(DWORD port, BYTE periSocket, BYTE* out, int size);
MLC_API LONG WINAPI MLCResetPollStats(DWORD port);
MLC_API LONG WINAPI MLCRetrievePollStats(DWORD port, DWORD* type0, DWORD* type1, DWORD* type2);
// Reads one packet of the channel in slot 0 directly: packet status; *count
// in: room in buffer, out: data bytes stored.
MLC_API LONG WINAPI RetrieveData(DWORD port, BYTE* buffer, DWORD* count);
MLC_API void WINAPI MLCRedirect(DWORD port, DWORD mode);
