// Each process's handles of the three ports, and the exports that pass
// through to the port-access library.
#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"

namespace mlc {

// Opens a port on first use and keeps its handle in hPortArray, testing and filling the entry
// under the port lock so that two threads do not both open it. The exports below either use that
// cached handle or open and close separate ones for the caller. The lock is released before the
// handle is returned, so it does not cover later use of the handle.
HANDLE GetPortHandle(BYTE port) {
  if (port >= kPorts || !ObtainPPI(port)) return nullptr;
  if (!hPortArray[port]) {
    HANDLE h = VCOMM_OpenCommA(MlcPorts[port], 1);
    if (!h) {
      // The last link error stays as it was: a failed open has no port
      // error of its own to report.
      if (wDbWin & DBG_ERROR)
        DebugMsg("    GetPortHandle : VCOMM_OpenComm failed  bPort %u hPort: %u, \n", port, 0u);
      ReleasePPI(port);
      return nullptr;
    }
    hPortArray[port] = h;
  }
  HANDLE h = hPortArray[port];
  ReleasePPI(port);
  return h;
}

// Only forgets the cached handle without closing it; the next GetPortHandle call opens the port
// anew.
void ReleasePortHandle(BYTE port) {
  if (port < kPorts) hPortArray[port] = nullptr;
}

}  // namespace mlc

using namespace mlc;

// The range is tested before the cast, since 256 would otherwise become port 0.
HANDLE WINAPI GetHportVal(DWORD port) { return port < kPorts ? GetPortHandle(BYTE(port)) : nullptr; }

// Each call opens a new handle outside the cache, which the caller gives back through
// MLCReleasePortHandle.
HANDLE WINAPI MLCGetPortHandle(DWORD port) { return port < kPorts ? VCOMM_OpenCommA(MlcPorts[port], 1) : nullptr; }

LONG WINAPI MLCReleasePortHandle(HANDLE handle) { return handle ? VCOMM_CloseComm(handle) : 0; }

DWORD WINAPI MLCEscapeCommFunction(DWORD channel, int function, void* in, DWORD, void* out, DWORD, DWORD) {
  const BYTE port = BYTE((channel >> 8) & 0xFF);
  if (port >= kPorts) {
    if (wDbWin & DBG_ERROR) DebugMsg("    MLCEscapeCommFunction: Invalid Port: %u, \n", port);
    return 0;
  }
  ObtainPPI(port);
  HANDLE h = GetPortHandle(port);
  const BOOL r = VCOMM_EscapeCommFunction(h, function, in, out);
  ReleasePPI(port);
  return DWORD(WORD(r));
}

LONG WINAPI MLCGetLastLinkError(DWORD port, DWORD channel) {
  // A nonzero low word overrides the port argument: channel 0x0182 selects port 1 and host socket
  // 0x82.
  if (channel & 0xFFFF) {
    port = (channel >> 8) & 0xFF;
    const BYTE hsid = BYTE(channel & 0xFF);
    if (!CheckPortAndHsid(BYTE(port), hsid)) {
      if (wDbWin & DBG_ERROR)
        DebugMsg("    MLCGetLastLinkError: CheckPortAndHsid failed  bPort : %u, for bHsid  %u\n", port, hsid);
      return MLC_INVALID_HANDLE;
    }
  }
  if (port >= kPorts) {
    if (wDbWin & DBG_ERROR) DebugMsg("    MLCGetLastLinkError: Invalid Port: %u, \n", port);
    return 0;
  }
  PerPortInfo* p = ObtainPPI(BYTE(port));
  const LONG error = p ? LONG(p->dwLastLinkError) : 0;
  ReleasePPI(BYTE(port));
  return error;
}
