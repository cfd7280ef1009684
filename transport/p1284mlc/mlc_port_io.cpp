// Reading the port: single reads, reads within a time-out, and discarding
// what waits.
#include <algorithm>
#include <cstring>

#include <p1284mlc/mlc_codes.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"

namespace mlc {
namespace {

// Reads a port through its cached handle and keeps the error of a failed read in the port's
// record. ReadPortWithin repeats ReadPortOnce to gather a full count, and FlushIncomingData uses
// both to discard input. A time-out counts as success, so callers must compare the byte count to
// detect a short read.
constexpr DWORD kFlushChunk = 16;

}  // namespace

int ReadPortOnce(BYTE port, BYTE* buffer, DWORD count, DWORD* read) {
  *read = 0;
  HANDLE h = GetPortHandle(port);
  if (h && VCOMM_ReadComm(h, buffer, int(count), read)) return MLC_PACKET_SUCCESSFUL;
  const DWORD error = h ? VCOMM_GetLastError(h) : 0;
  if (error == MLC_CE_PTO) return MLC_PACKET_SUCCESSFUL;  // a read that timed out brought what it brought
  if (PerPortInfo* p = ObtainPPI(port)) {
    p->dwLastLinkError = error;
    ReleasePPI(port);
  }
  return MLC_PACKET_FAILED;
}

int ReadPortWithin(BYTE port, BYTE* buffer, DWORD count, DWORD ms, DWORD* read) {
  *read = 0;
  DWORD last = GetTickCount();
  while (*read < count) {
    DWORD n = 0;
    if (ReadPortOnce(port, buffer + *read, count - *read, &n) != MLC_PACKET_SUCCESSFUL) return MLC_PACKET_FAILED;
    *read += n;
    if (n) {
      last = GetTickCount();
    } else {
      // The limit applies to the silence since the last byte, not to the whole call, and the
      // unsigned difference stays right when the tick count wraps.
      if (GetTickCount() - last >= ms) break;
      Sleep(1);
    }
  }
  return MLC_PACKET_SUCCESSFUL;
}

int FlushIncomingData(PerPortInfo* record) {
  const BYTE port = BYTE(record - pPerPortInfo);
  BYTE scratch[kFlushChunk];
  DWORD n = 0;
  int status = ReadPortOnce(port, scratch, kFlushChunk, &n);
  DWORD total = n;
  // A short chunk means the input has paused: 40 waiting bytes go as 16, 16 and 8, which ends the
  // loop.
  while (status != MLC_PACKET_FAILED && n == kFlushChunk) {
    status = ReadPortWithin(port, scratch, kFlushChunk, DWORD(gMLC_Inter_Packet_Time_Out), &n);
    total += n;
  }
  if (status == MLC_PACKET_FAILED) {
    if (wDbWin & DBG_ERROR) DebugMsg("!   FlushIncomingData - failed after %d bytes\n", int(total));
  } else if (wDbWin & DBG_DETAIL) {
    DebugMsg("    FlushIncomingData - flushed %d bytes\n", int(total));
  }
  return status;
}

// Copies exactly count bytes without stopping at a NUL or adding one.
void lstrncpy(char* destination, const char* source, int count) {
  if (count > 0) std::memcpy(destination, source, size_t(count));
}

}  // namespace mlc
