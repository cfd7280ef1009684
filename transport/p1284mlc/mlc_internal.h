// The library's process-local state and the pieces its exports are built
// from. Lock order: a port's mutex before its read mutex; a port mutex
// before the global mutex, which is never held while a port mutex is asked
// for.
#pragma once

#include <cstdint>

#include <nt/kernel.h>
#include <nt/user.h>

#include "mlc_records.h"

namespace mlc {

constexpr int kPorts = 3;

// Per process.
extern const char* const MlcPorts[kPorts];
extern DWORD hGlobalMapMem;            // the global area
extern DWORD PortMapMemInfo[kPorts];   // port areas this process opened, 0 until needed
extern HANDLE hPortArray[kPorts];      // this process's port-access handles
extern HANDLE hPPIMutex[kPorts];
extern HANDLE hReadMutex[kPorts];
extern HANDLE hMGDMutex;
extern MlcGlobalData* pMlcGlobalData;  // "GLOBAL", locked from attach to detach
extern PerPortInfo* pPerPortInfo;      // "PORTS", likewise
extern HINSTANCE hMlcInstance;
extern DWORD dwOpenedChannelsPerApp;
extern BOOL fInCreditOffer;  // re-entry guards
extern BOOL fInReadPacket;

// Tuning values of PRNSHARE.INI [p1284mlc], read at the end of each attach.
extern int gMLC_Packet_TimeOut_While_Busy;
extern int gMLC_Packet_TimeOut_While_Not_Busy;
extern int gMLC_Inter_Packet_Time_Out;
extern int gMin_Poll_Interval;
extern int gMax_Poll_Interval;
extern int gPingInterval;
extern int gTO_HOST_PACKET_SIZE;
extern int gTO_PERI_PACKET_SIZE;
extern int gGRANT_CREDIT_FAST_SIZE;
extern int gCreditTimeout;
extern int g_bDoMemCopy;
extern int gPPI_Mutex_Timeout;
extern int gMlc_Force_Poll;
extern int gRetry_Resent_Stream_Packet;
void LoadIniValues();

// Start-up and shut-down in a process (the library entry).
BOOL ProcessAttach(HINSTANCE instance);
void ProcessDetach();
BOOL CreateGlobalMutexes();
BOOL CloseGlobalMutexes();
void FreeAllPorts();
void FreeUnusedUnmappedPorts();

// Port and global locks.
PerPortInfo* ObtainPPI(BYTE port);
PerPortInfo* ObtainPPINoWait(BYTE port);  // null when another thread holds it
PerPortInfo* CheckPPI(BYTE port);         // null when busy past gPPI_Mutex_Timeout
void ReleasePPI(BYTE port);
void CheckReleasePPI(PerPortInfo* record, BYTE port);
MlcGlobalData* ObtainMGD();
void ReleaseMGD();
// True when no port has channels in use; a port whose lock stays busy past
// gPPI_Mutex_Timeout counts as in use.
BOOL AllChannelsClosed();

// Blocks of a port's area (opened on first use).
DWORD CreateMLCMapMemArea(BYTE port);
DWORD AllocMLCCheck(BYTE port, DWORD size);
DWORD ReAllocMLCCheck(BYTE port, DWORD block, DWORD size);
void* LockMLCCheck(BYTE port, DWORD block);
void FreeMLCCheck(BYTE port, DWORD block);
void UnlockMLCCheck(BYTE port, DWORD block);
void UnlockAllMLCCheck(BYTE port, DWORD block);

// Channel and socket tables; each takes and releases the port lock itself.
BYTE GetTypeIdx(BYTE port, BYTE slot);
void* LockChannelIdx(BYTE port, BYTE slot);
void UnlockChannelIdx(BYTE port, BYTE slot);
BOOL ValidChannelIdx(BYTE port, BYTE slot);
void UnlockAllLocksChannelIdx(BYTE port, BYTE slot);
SocketInfo* LockSocketIdx(BYTE port, BYTE index);
void UnlockSocketIdx(BYTE port, BYTE index);
BOOL CheckPortAndHsid(BYTE port, BYTE hsid);
// The block handle in a slot of the channel-pointer array, 0 when none;
// the caller holds the port lock.
DWORD SlotBlock(BYTE port, BYTE slot);

// Port handles and port reads.
HANDLE GetPortHandle(BYTE port);
void ReleasePortHandle(BYTE port);
// One read of up to count bytes: MLC_PACKET_SUCCESSFUL, or
// MLC_PACKET_FAILED after storing the port's error as the last link error.
int ReadPortOnce(BYTE port, BYTE* buffer, DWORD count, DWORD* read);
// Reads until count bytes came or ms passed without the last of them.
int ReadPortWithin(BYTE port, BYTE* buffer, DWORD count, DWORD ms, DWORD* read);
int FlushIncomingData(PerPortInfo* record);
void lstrncpy(char* destination, const char* source, int count);
// The device-ID copy rules: text of length into buffer of size bytes.
// With truncate, a text that does not fit leaves its first size - 2
// characters and a terminator (nothing below size 2).
LONG CopyDeviceIdText(const char* text, int length, char* buffer, int size, bool truncate);

// The text of a device-ID answer of returned bytes starts after its two
// big-endian length bytes, which count themselves; it ends at the shorter
// of both counts or a NUL. MLC_DEVICE_ID_TOO_SHORT when it is empty.
LONG DeviceIdText(const char* raw, DWORD returned, int* length);

// The companion program.
LONG LaunchHiddenExe();
LONG KillHiddenExe();
// LaunchHiddenExe's whole wait while the program is idle but not set up.
constexpr DWORD kLaunchIdleWait = 10000;
constexpr DWORD kLaunchWholeWait = 30000;
constexpr DWORD kLaunchRecheck = 50;

}  // namespace mlc
