// Pings, socket information, poll statistics and the direct read.
#include <algorithm>
#include <cstring>

#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"
#include "mlc_wire.h"

namespace mlc {

// Serves the calls that probe a port, report its socket details and poll counters, and read one
// packet directly. Port numbers are checked first, and the port's record is then used under its
// lock. RetrieveData is the longest path: it reads a header, leaves command packets to
// ProcessMLCPacket and copies data packets to the caller. A failed driver ping or packet read goes
// to StartAllOverAgain, which restarts the link.
constexpr int kEscapePing = 23;

// TRUE means that there was a handle to ping. A ping that failed shows in dwLastLinkError and in
// the restart of the link, not in the result.
BOOL PingVcomm(BYTE port) {
  if (port >= kPorts) return FALSE;
  PerPortInfo* p = ObtainPPI(port);
  HANDLE h = hPortArray[port];
  if (!h) {
    ReleasePPI(port);
    return FALSE;
  }
  if (!VCOMM_EscapeCommFunction(h, kEscapePing, nullptr, nullptr)) {
    p->dwLastLinkError = VCOMM_GetLastError(h);
    if (wDbWin & DBG_ERROR) DebugMsg("!   Ping - MLC connection failure %d\n", int(p->dwLastLinkError));
    StartAllOverAgain(port, TRUE);
  }
  p->dwEmptyPollCount = 0;
  ReleasePPI(port);
  return TRUE;
}

// Success does not mean that count bytes came: after a long enough silence the loop ends with
// fewer, so the caller must compare *read with count.
int MultiReadCreditGrant(BYTE port, BYTE hostSocket, BYTE periSocket, BYTE* buffer, DWORD count, DWORD ms,
                         DWORD* read) {
  *read = 0;
  bool granted = false;
  DWORD emptySince = 0;
  bool clock = false;
  while (*read < count) {
    DWORD n = 0;
    if (ReadPortOnce(port, buffer + *read, count - *read, &n) != MLC_PACKET_SUCCESSFUL) return MLC_PACKET_FAILED;
    *read += n;
    if (n) {
      clock = false;
      continue;
    }
    // The printer may be silent because it has no credit left, so the first empty read grants it
    // one. This happens once per call, however many gaps follow.
    if (!granted) {
      granted = true;
      MLCIssueCredit(port, hostSocket, periSocket, 1);
    }
    // The clock measures one unbroken silence and not the whole call. With ms at 100, a byte after
    // 90 ms starts it afresh, so the total wait can be far longer than ms.
    if (!clock) {
      clock = true;
      emptySince = GetTickCount();
    } else if (GetTickCount() - emptySince > ms) {
      break;
    }
    Sleep(1);
  }
  return MLC_PACKET_SUCCESSFUL;
}

}  // namespace mlc

using namespace mlc;

LONG WINAPI MLCPingVcomm(WORD handle) {
  const BYTE port = BYTE(handle >> 8);
  if (!CheckPortAndHsid(port, BYTE(handle & 0xFF))) return MLC_INVALID_HANDLE;
  PingVcomm(port);
  return MLC_SUCCESS;
}

// A credit packet that grants 0 makes the printer answer without changing any credit. It is sent
// only when no other command awaits its reply, and only for stream and message channels; otherwise
// the result stays 0.
LONG WINAPI MLCPingMlc(WORD handle) {
  const BYTE port = BYTE(handle >> 8), hsid = BYTE(handle & 0xFF);
  if (!CheckPortAndHsid(port, hsid)) return MLC_INVALID_HANDLE;
  PerPortInfo* p = ObtainPPI(port);
  LONG result = 0;
  BYTE type = 0, psid = 0;
  {
    // The type and the peripheral socket are copied out in this inner scope, so the channel block
    // is unlocked before the exchange with the printer begins.
    ChannelRef r(port, BYTE(hsid - 0x80));
    type = r.type();
    psid = r.get() ? r.get()[1] : 0;
  }
  if (p->bLastMlcCommand == NO_COMMAND && (type == MLC_STREAM_CHANNEL || type == MLC_MESSAGE_CHANNEL)) {
    MLCIssueCredit(port, hsid, psid, 0);
    result = MLC_SUCCESS;
  }
  ReleasePPI(port);
  return result;
}

LONG WINAPI MLCGetSocketInfo(DWORD port, BYTE periSocket, BYTE* out, int size) {
  if (port >= kPorts) return MLC_BAD_PORT;
  const BYTE b = BYTE(port);
  PerPortInfo* p = ObtainPPI(b);
  LONG result = MLC_SUCCESS;
  if (!p->fMlcInitDone) MLCInit(b);
  if (!p->fMlcInitDone) {
    result = MLC_INIT_FAILED;
  } else {
    // A negative index is itself the error code and is passed on as the result.
    const LONG index = GetSocketInfo(b, periSocket, 255);
    if (index < 0) {
      result = index;
    } else {
      SocketRef s(b, WORD(index));
      if (s.get() && out) {
        const SocketInfo& i = *s.get();
        // A field is copied only when it fits whole: nothing lands past size.
        if (size > 0) out[0] = i.bPeriSocket;
        if (size > 1) out[1] = i.bHostMlcRevision;
        if (size > 2) out[2] = i.bPeriMlcRevision;
        // Both packet sizes are copied in the machine's own byte order, to offsets 4 and 6. Offset
        // 3 is left as the caller had it.
        if (size > 5) std::memcpy(out + 4, &i.wHtoPPacketSize, 2);
        if (size > 7) std::memcpy(out + 6, &i.wPtoHPacketSize, 2);
        if (size > 8) out[8] = i.bStatusLevel;
      }
    }
  }
  ReleasePPI(b);
  // After a failure the companion program is told to close, unless some port still has channels in
  // use.
  if (result != MLC_SUCCESS && AllChannelsClosed()) KillHiddenExe();
  return result;
}

LONG WINAPI MLCResetPollStats(DWORD port) {
  if (port >= kPorts) return MLC_BAD_PORT;
  PerPortInfo* p = ObtainPPI(BYTE(port));
  std::memset(p->dwPollStats, 0, sizeof p->dwPollStats);
  ReleasePPI(BYTE(port));
  return MLC_SUCCESS;
}

// Each of the three arrays must have room for a whole row of dwPollStats, as no size is passed.
// All rows are copied under one hold of the lock, so they belong together.
LONG WINAPI MLCRetrievePollStats(DWORD port, DWORD* type0, DWORD* type1, DWORD* type2) {
  if (port >= kPorts) return MLC_BAD_PORT;
  if (!type0 || !type1 || !type2) return MLC_BAD_CHANNEL_TYPE;  // -2: a null array
  PerPortInfo* p = ObtainPPI(BYTE(port));
  DWORD* out[] = {type0, type1, type2};
  for (int t = 0; t < 3; ++t) std::memcpy(out[t], p->dwPollStats[t], sizeof p->dwPollStats[t]);
  ReleasePPI(BYTE(port));
  return MLC_SUCCESS;
}

// On entry *count is the room in buffer, on return the number of data bytes stored. It is 0 for a
// command packet, which is handled here and not passed on. The credit used is that of the channel
// in slot 0.
LONG WINAPI RetrieveData(DWORD port, BYTE* buffer, DWORD* count) {
  if (port >= kPorts || !count) return MLC_PACKET_FAILED;
  const BYTE b = BYTE(port);
  const DWORD room = *count;
  *count = 0;
  PerPortInfo* p = ObtainPPI(b);
  ChannelRef channel(b, 0);
  int status = MLC_PACKET_SUCCESSFUL;
  BYTE header[wire::kHeaderSize];
  DWORD n = 0;
  if (!channel.get()) {
    // Nothing to read for without a channel in slot 0.
    ReleasePPI(b);
    return MLC_PACKET_NOTHING;
  }
  uint8_t* record = channel.get();
  const BYTE hsid = record[2], psid = record[1];
  uint32_t* credit = channel.type() == MLC_STREAM_CHANNEL ? &channel.stream()->wHostHtoPCredits : nullptr;
  status = ReadPortOnce(b, header, sizeof header, &n);
  // A stream channel without credit keeps the printer from sending at all. So an empty read with
  // the count at 0 grants 0xFFFF packets, notes the credit command as outstanding so that its
  // reply will be accepted, and reads once more.
  if (status == MLC_PACKET_SUCCESSFUL && n == 0 && credit && *credit == 0) {
    const wire::Command grant = wire::Credit(hsid, psid, 0xFFFF);
    if (!SendPacket(b, grant.bytes, grant.size)) {
      status = MLC_PACKET_FAILED;
    } else {
      *credit = 0xFFFF;
      p->bLastMlcCommand = MLC_CREDIT;
      status = ReadPortOnce(b, header, sizeof header, &n);
    }
  }
  if (status == MLC_PACKET_SUCCESSFUL && n == 0) {
    ++p->dwEmptyPollCount;
    ReleasePPI(b);
    return MLC_PACKET_NOTHING;
  }
  // A header may arrive in pieces: after 4 of its 6 bytes, the other 2 are waited for here.
  if (status == MLC_PACKET_SUCCESSFUL && n < sizeof header) {
    DWORD more = 0;
    status = MultiVCOMMRead(b, header + n, DWORD(sizeof header - n), DWORD(gMLC_Inter_Packet_Time_Out), &more);
    if (status == MLC_PACKET_SUCCESSFUL && n + more < sizeof header) {
      if (wDbWin & DBG_ERROR)
        DebugMsg("!   RetrieveData - header bytes read %d != header size %d\n", int(n + more), int(sizeof header));
      SendErrorPacket(b, 6, TRUE);
      status = MLC_PACKET_FAILED;
    }
  }
  if (status == MLC_PACKET_SUCCESSFUL) {
    const wire::Header h = wire::ReadHeader(header);
    if (h.length < wire::kHeaderSize) {
      SendErrorPacket(b, 0, TRUE);
      status = MLC_PACKET_FAILED;
    } else if (h.hostSocket == 0) {
      BYTE command = 0;
      status = ProcessMLCPacket(b, WORD(h.length - wire::kHeaderSize), &command, 0);
    } else if (h.length > wire::kHeaderSize) {
      const DWORD payload = DWORD(h.length - wire::kHeaderSize);
      // With room for 100 bytes and a payload of 700, 100 are stored and 600 are dropped below in
      // reads of 256, 256 and 88.
      const DWORD take = std::min(payload, room);
      DWORD got = 0;
      status = buffer ? MultiVCOMMRead(b, buffer, take, DWORD(gMLC_Inter_Packet_Time_Out), &got) : MLC_PACKET_SUCCESSFUL;
      // What does not fit is read and dropped, so the next read starts at a header.
      BYTE drain[256];
      for (DWORD left = payload - take; status == MLC_PACKET_SUCCESSFUL && left;) {
        DWORD d = 0;
        status = MultiVCOMMRead(b, drain, std::min<DWORD>(left, sizeof drain), DWORD(gMLC_Inter_Packet_Time_Out), &d);
        // Nothing came within the time-out; without this exit a stalled printer would keep the
        // loop running.
        if (!d) break;
        left -= d;
      }
      *count = got;
      // Each data packet uses up one of the credits granted to the printer; at 0 the next empty
      // read grants more.
      if (credit && *credit) --*credit;
    }
  }
  if (status == MLC_PACKET_FAILED)
    StartAllOverAgain(b, TRUE);
  else
    p->dwEmptyPollCount = 0;
  ReleasePPI(b);
  return status;
}

void WINAPI MLCRedirect(DWORD, DWORD) {}
