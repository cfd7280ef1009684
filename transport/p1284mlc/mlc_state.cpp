// The library's state in each process, and its tuning values.
#include <nt/profile.h>
#include <transport/dbmsg.h>

#include "mlc_internal.h"

namespace mlc {

// The index is the port number used in every per-port array and in the high byte of a channel
// handle.
const char* const MlcPorts[kPorts] = {"LPT1", "LPT2", "LPT3"};
DWORD hGlobalMapMem = 0;
DWORD PortMapMemInfo[kPorts] = {};
HANDLE hPortArray[kPorts] = {};
HANDLE hPPIMutex[kPorts] = {};
HANDLE hReadMutex[kPorts] = {};
HANDLE hMGDMutex = nullptr;
MlcGlobalData* pMlcGlobalData = nullptr;
PerPortInfo* pPerPortInfo = nullptr;
HINSTANCE hMlcInstance = nullptr;
DWORD dwOpenedChannelsPerApp = 0;
// Set while GrantAnyCredits runs, so that a nested call returns without offering the same space
// twice.
BOOL fInCreditOffer = FALSE;
BOOL fInReadPacket = FALSE;

// These initial values repeat the defaults in kTuning and hold until LoadIniValues runs; change
// both together.
int gMLC_Packet_TimeOut_While_Busy = 2000;
int gMLC_Packet_TimeOut_While_Not_Busy = 1000;
int gMLC_Inter_Packet_Time_Out = 150;
int gMin_Poll_Interval = 100;
int gMax_Poll_Interval = 500;
int gPingInterval = 15;
int gTO_HOST_PACKET_SIZE = 1024;
int gTO_PERI_PACKET_SIZE = 1026;
// CopyStreamData grants credit during the copy only for packet sizes above this, so the default
// limits that to packets over 32767 bytes.
int gGRANT_CREDIT_FAST_SIZE = 0x7fff;
int gCreditTimeout = 5000;
// At zero, TakeFromRing moves the read position without copying any bytes.
int g_bDoMemCopy = 1;
int gPPI_Mutex_Timeout = 100;
int gMlc_Force_Poll = 0;
int gRetry_Resent_Stream_Packet = 0;

namespace {

struct Tuning {
  const char* key;
  int defaultValue;
  int* variable;
};

constexpr Tuning kTuning[] = {
    {"MLC_PACKET_TIMEOUT_WHILE_BUSY", 2000, &gMLC_Packet_TimeOut_While_Busy},
    {"MLC_PACKET_TIMEOUT_WHILE_NOT_BUSY", 1000, &gMLC_Packet_TimeOut_While_Not_Busy},
    {"MLC_INTER_PACKET_TIME_OUT", 150, &gMLC_Inter_Packet_Time_Out},
    {"MIN_POLL_INTERVAL", 100, &gMin_Poll_Interval},
    {"MAX_POLL_INTERVAL", 500, &gMax_Poll_Interval},
    {"PingInterval", 15, &gPingInterval},
    {"TO_HOST_PACKET_SIZE", 1024, &gTO_HOST_PACKET_SIZE},
    {"TO_PERI_PACKET_SIZE", 1026, &gTO_PERI_PACKET_SIZE},
    {"GRANT_CREDIT_FAST_SIZE", 0x7fff, &gGRANT_CREDIT_FAST_SIZE},
    {"CreditTimeout", 5000, &gCreditTimeout},
    {"DoMemCopy", 1, &g_bDoMemCopy},
    {"PPI_MUTEX_TIMEOUT", 100, &gPPI_Mutex_Timeout},
    {"MLC_FORCE_POLL", 0, &gMlc_Force_Poll},
    {"MLC_RESENT_STREAM_PACKET", 0, &gRetry_Resent_Stream_Packet},
};

}  // namespace

// A missing file or key yields the table's default. Values are stored as read, without a range
// check, and each process loads its own copy.
void LoadIniValues() {
  for (const Tuning& t : kTuning)
    *t.variable = int(GetPrivateProfileIntA("p1284mlc", t.key, t.defaultValue, "PRNSHARE.INI"));
  if (wDbWin & DBG_DETAIL) DebugMsg("    LoadIniValues: gRetry_Resent_Stream_Packet = %d\n", gRetry_Resent_Stream_Packet);
}

}  // namespace mlc
