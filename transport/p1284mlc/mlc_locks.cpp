// The port and global locks.
#include <transport/dbmsg.h>

#include "mlc_internal.h"

namespace mlc {
namespace {

bool Acquired(DWORD r) { return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED; }

// Opens the port's area when this process has not and the port holds blocks.
void MapIfInUse(BYTE port) {
  const PerPortInfo& p = pPerPortInfo[port];
  if (!PortMapMemInfo[port] && (p.hChanPtrArray || p.hSocketInfoArray || p.hDeviceId)) CreateMLCMapMemArea(port);
}

PerPortInfo* Taken(BYTE port) {
  MapIfInUse(port);
  return &pPerPortInfo[port];
}

}  // namespace

PerPortInfo* ObtainPPI(BYTE port) {
  if (port >= kPorts || !pPerPortInfo) return nullptr;
  const DWORD r = WaitForSingleObject(hPPIMutex[port], INFINITE);
  if (!Acquired(r) && (wDbWin & DBG_ERROR)) DebugMsg("!   ObtainPPI: wait failed port %u result %lu\n", port, r);
  return Taken(port);
}

PerPortInfo* ObtainPPINoWait(BYTE port) {
  if (port >= kPorts || !pPerPortInfo) return nullptr;
  if (!Acquired(WaitForSingleObject(hPPIMutex[port], 0))) return nullptr;
  return Taken(port);
}

PerPortInfo* CheckPPI(BYTE port) {
  if (port >= kPorts || !pPerPortInfo) return nullptr;
  const DWORD r = WaitForSingleObject(hPPIMutex[port], DWORD(gPPI_Mutex_Timeout));
  if (!Acquired(r)) {
    if (wDbWin & DBG_DETAIL) DebugMsg("    CheckPPI: port %u busy\n", port);
    return nullptr;
  }
  return Taken(port);
}

void ReleasePPI(BYTE port) {
  if (port < kPorts) ReleaseMutex(hPPIMutex[port]);
}

void CheckReleasePPI(PerPortInfo* record, BYTE port) {
  if (record) ReleasePPI(port);
}

MlcGlobalData* ObtainMGD() {
  const DWORD r = WaitForSingleObject(hMGDMutex, INFINITE);
  if (!Acquired(r) && (wDbWin & DBG_ERROR)) DebugMsg("!   ObtainMGD: wait failed result %lu\n", r);
  return pMlcGlobalData;
}

void ReleaseMGD() { ReleaseMutex(hMGDMutex); }

BOOL AllChannelsClosed() {
  for (BYTE port = 0; port < kPorts; ++port) {
    // A timed wait: a thread holding another port may be waiting for the
    // one this caller holds, and a busy port is a port in use anyway.
    PerPortInfo* p = CheckPPI(port);
    if (!p) return FALSE;
    const bool used = p->bChannelsUsed != 0;
    ReleasePPI(port);
    if (used) return FALSE;
  }
  return TRUE;
}

}  // namespace mlc
