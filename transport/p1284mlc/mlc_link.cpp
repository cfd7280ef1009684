// The MLC link layer: writing packets, reading and dispatching them, the
// reply wait, the error packet and the credit commands.
#include <algorithm>
#include <cstring>

#include <p1284mlc/mlc_codes.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"
#include "mlc_wire.h"

namespace mlc {
namespace {

// Writes MLC packets to a port, reads them back and keeps the state that ties replies to commands.
// PollForData takes one packet and passes it to command handling or to the channel it names, and
// ReceivePacket repeats that until the awaited reply comes. The shared state is bLastMlcCommand: a
// sender sets it after its command went out, and Reply accepts only the matching answer and then
// clears it. The port lock is held from sending a credit command to its reply, so no other
// thread's command comes between. Most link failures end in StartAllOverAgain.
constexpr DWORD kMinSendBudget = 50;

// Holds the port lock for a scope.
class PortLock {
 public:
  // These locks nest: SendErrorPacket takes one while PollForData already holds the port. That
  // works because a thread may take a mutex it owns again, but each taking needs its own release.
  // The record can be null, so users test it first.
  explicit PortLock(BYTE port) : port_(port), record_(ObtainPPI(port)) {}
  ~PortLock() { CheckReleasePPI(record_, port_); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  PerPortInfo* operator->() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  BYTE port_;
  PerPortInfo* record_;
};

// The caller gets the failing status whether or not the error packet could be sent.
int Fail(BYTE port, BYTE code, BOOL flush) {
  SendErrorPacket(port, code, flush);
  return MLC_PACKET_FAILED;
}

bool SendCommand(BYTE port, const wire::Command& c) { return SendPacket(port, c.bytes, c.size) == 1; }

// The stream or message channel's send credit, with the rules of each kind.
int AddCredit(BYTE port, const ChannelRef& channel, WORD credit, bool messageLowByte) {
  // 0 means that the credit was added. With 3 it was not, and the callers turn that into a failed
  // packet.
  if (channel.type() == MLC_STREAM_CHANNEL) return AddStreamCredits(port, channel.stream(), credit) ? 3 : 0;
  MessageChannel* m = channel.message();
  // For a message channel a printer's count of 0x0102 adds only 2 when the low byte is asked for,
  // but 258 when it is not.
  const DWORD add = messageLowByte ? (credit & 0xFF) : credit;
  // The sum is formed in 32 bits, so 0xFFF0 plus 0x20 is refused as 0x10010 instead of wrapping
  // round to 0x10.
  if (DWORD(m->wSendCredit) + add > 0xFFFF) {
    SendErrorPacket(port, 3, FALSE);
    return 3;
  }
  m->wSendCredit = WORD(m->wSendCredit + add);
  return 0;
}

// The replies (bit 7 set) to the command awaited.
int Reply(BYTE port, PerPortInfo* p, const BYTE* payload, WORD total, BYTE contextHsid) {
  const BYTE command = payload[0];
  // The total includes the 6 header bytes, so 7 means a command byte alone. Such a reply has no
  // result byte and gets 0xFF, which can't pass for success.
  const BYTE result = total > 7 ? payload[1] : 0xFF;
  const BYTE awaited = BYTE(command & 0x7F);
  const int length = wire::ReplyLength(command);
  if (length < 0 || p->bLastMlcCommand != awaited) return Fail(port, 2, FALSE);
  // Cleared before the result is looked at, so that a refused reply also frees the link for the
  // next command.
  p->bLastMlcCommand = NO_COMMAND;
  // This reply is accepted whatever its length and result byte are.
  if (command == 0x88) return MLC_PACKET_SUCCESSFUL;
  if (total != length) return Fail(port, 0, FALSE);
  // Only the reply 0x80 may come before the set-up is done, because it is the one that completes
  // it.
  if (command != 0x80 && !p->fMlcInitDone) return Fail(port, 4, FALSE);
  if (result != 0) {
    if (command == 0x81 && result == 1 && (wDbWin & DBG_INFO))
      DebugMsg("    ProcessMLCPacket: COMMAND_CHANNEL_MAXXED_OUT\n");
    // A refusal is a sound packet and not a link failure: PollForData does not restart the link
    // for it, and ReceivePacket reports 1 to the one waiting.
    return 2;
  }
  switch (command) {
    case 0x80:
      p->bPeriMlcRevision = payload[2];
      p->fMlcInitDone = 1;
      return MLC_PACKET_SUCCESSFUL;
    case 0x81:
    case 0x82:
    case 0x84: {
      // The reply is not searched for a socket. The channel comes from the socket the waiting
      // caller passed down, where 0x83 means slot 3.
      if (!contextHsid) return Fail(port, command == 0x84 ? 255 : 2, FALSE);
      ChannelRef channel(port, BYTE(contextHsid - 0x80));
      if (!channel.get()) return Fail(port, command == 0x84 ? 255 : 2, FALSE);
      if (command == 0x82) {
        reinterpret_cast<StreamChannel*>(channel.get())->fOpen = 0;  // the same place in both kinds
        return MLC_PACKET_SUCCESSFUL;
      }
      const WORD credit = wire::Big16(payload + 2);
      // An open reply sets a message channel's credit to its low byte; a
      // credit-request reply adds the whole count to either kind.
      if (command == 0x81 && channel.type() == MLC_MESSAGE_CHANNEL) {
        channel.message()->wSendCredit = WORD(credit & 0xFF);
      } else if (AddCredit(port, channel, credit, false)) {
        return MLC_PACKET_FAILED;
      }
      if (command == 0x81) reinterpret_cast<StreamChannel*>(channel.get())->fOpen = 1;
      return MLC_PACKET_SUCCESSFUL;
    }
    case 0x83:
      return MLC_PACKET_SUCCESSFUL;
    case 0x87: {
      if (!p->bSocketInfoCount) return Fail(port, 2, FALSE);
      // The answer goes into the last counted entry, so the entry for a socket must be added
      // before its information is asked for.
      SocketRef s(port, WORD(p->bSocketInfoCount - 1));
      if (!s.get()) return Fail(port, 2, FALSE);
      // The printer's sizes include the 6-byte header, the stored ones do not: 1024 becomes 1018.
      // Values below 6 are raised to 6 first, which gives 0 instead of a wrapped large number.
      s.get()->wHtoPPacketSize = WORD(std::max(wire::Big16(payload + 2), WORD(6)) - 6);
      s.get()->wPtoHPacketSize = WORD(std::max(wire::Big16(payload + 4), WORD(6)) - 6);
      s.get()->bStatusLevel = payload[6];
      return MLC_PACKET_SUCCESSFUL;
    }
  }
  return Fail(port, 2, FALSE);
}

// The commands (bit 7 clear) the printer sends.
int PrinterCommand(BYTE port, PerPortInfo* p, const BYTE* payload, WORD total) {
  const BYTE command = payload[0];
  switch (command) {
    case MLC_CREDIT:
    case MLC_DEBIT: {
      // 6 header bytes, the command, two socket numbers and a two-byte count make 11.
      if (total != 11) return Fail(port, 0, FALSE);
      if (!p->fMlcInitDone) return Fail(port, 4, FALSE);
      const BYTE hsid = payload[1], psid = payload[2];
      const WORD count = wire::Big16(payload + 3);
      const bool known = CheckPortAndHsid(port, hsid);
      // An unknown host socket is an error for a credit, while a debit still gets a normal reply
      // with result 1.
      if (command == MLC_CREDIT && !known) return Fail(port, 7, FALSE);
      // Starts as a refusal and becomes 0 only when the channel exists and its peripheral socket
      // matches too.
      BYTE result = command == MLC_CREDIT ? 3 : 1;
      WORD givenUp = 0;
      if (known) {
        ChannelRef channel(port, BYTE(hsid - 0x80));
        if (channel.get() && channel.get()[1] == psid) {
          result = 0;
          if (command == MLC_CREDIT) {
            if (AddCredit(port, channel, count, true)) return MLC_PACKET_FAILED;
            // New credit can let a waiting message go, so this is tried at once, before the reply
            // to the credit packet is sent.
            if (channel.type() == MLC_MESSAGE_CHANNEL) SendNextMessage(port, channel.message());
          } else if (channel.type() == MLC_STREAM_CHANNEL) {
            // Gives back no more than is there: with 5 credits held and 8 asked for, 5 are taken
            // and the reply says 5.
            givenUp = WORD(std::min<DWORD>(channel.stream()->wHostHtoPCredits, count));
            channel.stream()->wHostHtoPCredits -= givenUp;
          } else {
            givenUp = WORD(std::min<DWORD>(channel.message()->wSendCredit, count));
            channel.message()->wSendCredit = WORD(channel.message()->wSendCredit - (givenUp & 0xFF));
          }
        }
      }
      const wire::Command reply = command == MLC_CREDIT ? wire::CreditReply(result) : wire::DebitReply(result, givenUp);
      return SendCommand(port, reply) ? MLC_PACKET_SUCCESSFUL : MLC_PACKET_FAILED;
    }
    case MLC_CREDIT_REQUEST:
      return SendCommand(port, wire::CreditRequestReply()) ? MLC_PACKET_SUCCESSFUL : MLC_PACKET_FAILED;
    case MLC_ERROR:
      if (wDbWin & DBG_ERROR) DebugMsg("!   ProcessMLCPacket - MLC_ERROR %d from the printer\n", total > 7 ? payload[1] : -1);
      // With this mark set, SendErrorPacket sends nothing, so an error is not answered with
      // another error.
      p->bLastMlcCommand = MLC_ERROR_PENDING;
      return MLC_PACKET_FAILED;
    default:
      // The printer is told that the command is not supported, and status 2 keeps the link
      // running.
      SendCommand(port, wire::UnsupportedReply(command));
      return 2;
  }
}

}  // namespace

// Returns 1 when the packet was written and 0 when the link failed. With
// gRetry_Resent_Stream_Packet set, a short write also returns 1 and is marked by MLC_CE_PTO in
// dwLastLinkError.
int SendPacket(BYTE port, const BYTE* bytes, WORD count) {
  PortLock p(port);
  if (!p) return 0;
  HANDLE h = GetPortHandle(port);
  if (!h) return 0;
  if (wDbLog & DBG_DATA_REQUEST) LogByteData(">MLC", port, bytes, count);
  // One millisecond per byte, but at least 50: a bare header gets 50 ms, a packet of 1000 bytes
  // gets 1000.
  const DWORD budget = std::max<DWORD>(count, kMinSendBudget);
  const DWORD start = GetTickCount();
  bool lastTry = false;
  DWORD done = 0;
  while (done < count) {
    DWORD n = 0;
    const BOOL ok = VCOMM_WriteComm(h, bytes + done, int(count - done), &n);
    done += n;
    if (gRetry_Resent_Stream_Packet && done < count) {
      // The stream writer sends the whole packet again.
      p->dwLastLinkError = MLC_CE_PTO;
      return 1;
    }
    if (ok) continue;
    const DWORD error = VCOMM_GetLastError(h);
    if (error == MLC_CE_PTO) {
      if (GetTickCount() - start < budget) continue;
      // The time is used up, but one more write is tried before the link is given up.
      if (!lastTry) {
        lastTry = true;
        continue;
      }
      if (wDbWin & DBG_ERROR) DebugMsg("!   SendPacket - write timed out, %lu of %u bytes\n", done, count);
    }
    p->dwLastLinkError = error;
    StartAllOverAgain(port, TRUE);
    return 0;
  }
  p->dwEmptyPollCount = 0;
  return 1;
}

// Sends the header alone, with length written as given. A length above 6 announces a payload,
// which the caller must send next.
int SendHeaderPacket(BYTE port, BYTE hostSocket, BYTE periSocket, WORD length, BYTE credit, BYTE control) {
  BYTE header[wire::kHeaderSize];
  wire::WriteHeader(header, wire::Header{hostSocket, periSocket, length, credit, control});
  return SendPacket(port, header, sizeof header);
}

int SendErrorPacket(BYTE port, BYTE code, BOOL flush) {
  PortLock p(port);
  if (!p) return 0;
  // The flush comes before the test for a pending error, so the rest of a broken packet is
  // discarded even when no new error packet goes out.
  if (flush && hPortArray[port]) FlushIncomingData(&pPerPortInfo[port]);
  if (p->bLastMlcCommand == MLC_ERROR_PENDING) return 1;
  if (wDbWin & DBG_ERROR) DebugMsg("!   SendErrorPacket - MLC_ERROR %u\n", code);
  if (!SendCommand(port, wire::Error(code))) return 0;
  p->bLastMlcCommand = MLC_ERROR_PENDING;
  return 1;
}

int MultiVCOMMRead(BYTE port, BYTE* buffer, DWORD count, DWORD ms, DWORD* read) {
  return ReadPortWithin(port, buffer, count, ms, read);
}

// Handles at most one packet. The result is success, nothing, failed, or 2 for a command or reply
// that was turned down. The outputs are set in each case once the read was tried, with command at
// 0xFF when no command byte was read.
int PollForData(BYTE port, BYTE* hostSocket, BYTE* periSocket, BYTE* command, WORD* length, BYTE contextHsid) {
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return MLC_PACKET_FAILED;
  // Taken after the port lock, as the lock order demands. It is held until the whole packet is
  // read, so that another reader waiting on it can't take the payload that belongs to this header.
  WaitForSingleObject(hReadMutex[port], INFINITE);
  BYTE header[wire::kHeaderSize];
  DWORD n = 0;
  int status = ReadPortOnce(port, header, sizeof header, &n);
  *command = 0xFF;
  *hostSocket = *periSocket = 0;
  *length = 0;
  if (status == MLC_PACKET_SUCCESSFUL && n == 0) {
    ++p->dwEmptyPollCount;
    status = MLC_PACKET_NOTHING;
  } else if (status == MLC_PACKET_SUCCESSFUL) {
    if (n < sizeof header) {
      DWORD more = 0;
      status = MultiVCOMMRead(port, header + n, DWORD(sizeof header - n), DWORD(gMLC_Inter_Packet_Time_Out), &more);
      if (status == MLC_PACKET_SUCCESSFUL && n + more < sizeof header) {
        if (wDbWin & DBG_ERROR) DebugMsg("!   PollForData - header bytes read %lu\n", n + more);
        status = Fail(port, 6, TRUE);
      }
    }
    if (status == MLC_PACKET_SUCCESSFUL) {
      const wire::Header h = wire::ReadHeader(header);
      *hostSocket = h.hostSocket;
      *periSocket = h.periSocket;
      *length = h.length;
      if (h.length < wire::kHeaderSize) {
        status = Fail(port, 0, TRUE);
      } else if (h.hostSocket == 0) {
        status = ProcessMLCPacket(port, WORD(h.length - wire::kHeaderSize), command, contextHsid);
      } else if (h.length > wire::kHeaderSize) {
        status = MLC_PACKET_FAILED;
        // Data reaches a channel only if both socket numbers fit: the host socket picks the slot,
        // and byte 1 of its record must equal the peripheral socket. A data packet with a header
        // only never gets here and counts as success.
        if (CheckPortAndHsid(port, h.hostSocket)) {
          ChannelRef channel(port, BYTE(h.hostSocket - 0x80));
          if (channel.get() && channel.get()[1] == h.periSocket) {
            status = channel.type() == MLC_STREAM_CHANNEL ? ProcessStreamData(port, channel.stream(), header)
                                                          : ProcessMessagePacket(port, channel.message(), header);
          } else {
            status = Fail(port, 7, FALSE);
          }
        } else {
          status = Fail(port, 7, FALSE);
        }
      }
    }
  }
  if (status == MLC_PACKET_FAILED) {
    // Once the exit command is out, a failure no longer restarts the link.
    if (p->bLastMlcCommand != MLC_EXIT) StartAllOverAgain(port, TRUE);
  } else {
    p->dwEmptyPollCount = status == MLC_PACKET_NOTHING ? p->dwEmptyPollCount : 0;
  }
  ReleasePPI(port);
  ReleaseMutex(hReadMutex[port]);
  return status;
}

int ProcessMLCPacket(BYTE port, WORD payloadLength, BYTE* command, BYTE contextHsid) {
  PortLock p(port);
  if (!p) return MLC_PACKET_FAILED;
  // Checked before any payload is read, since a reply handled for this socket would find no
  // channel to update.
  if (contextHsid && !SlotBlock(port, BYTE(contextHsid - 0x80))) return Fail(port, 13, FALSE);
  // The payload is still unread here, so the flush must remove it, or the next read would take it
  // for a header. An empty payload leaves nothing to flush.
  if (payloadLength > wire::kMaxCommandPayload) return Fail(port, 0, TRUE);
  if (payloadLength == 0) return Fail(port, 0, FALSE);
  BYTE payload[wire::kMaxCommandPayload];
  DWORD n = 0;
  if (MultiVCOMMRead(port, payload, payloadLength, DWORD(gMLC_Inter_Packet_Time_Out), &n) != MLC_PACKET_SUCCESSFUL)
    return MLC_PACKET_FAILED;
  if (n < payloadLength) return Fail(port, 6, TRUE);
  *command = payload[0];
  // The header is added back because the length checks of both handlers count it: a payload of 5
  // gives 11.
  const WORD total = WORD(payloadLength + wire::kHeaderSize);
  if (wDbLog & DBG_DATA_RESULT) LogByteData("<MLC", port, payload, payloadLength);
  // Short payloads read as zeros past their end, so every check sees bytes.
  BYTE padded[wire::kMaxCommandPayload + 8] = {};
  std::memcpy(padded, payload, payloadLength);
  return (*command & wire::kReplyBit) ? Reply(port, &pPerPortInfo[port], padded, total, contextHsid)
                                      : PrinterCommand(port, &pPerPortInfo[port], padded, total);
}

// Returns 0 for the expected reply, 1 when the printer refused, and -1 after a failure or
// time-out. Other packets that arrive meanwhile are fully handled by PollForData, so data may
// reach channels during the wait.
int ReceivePacket(BYTE port, int, BYTE contextHsid, BYTE expected, BOOL errorOnTimeout, DWORD ms) {
  const DWORD start = GetTickCount();
  bool grace = false;
  for (;;) {
    BYTE hs = 0, ps = 0, command = 0;
    WORD length = 0;
    const int status = PollForData(port, &hs, &ps, &command, &length, contextHsid);
    const bool expectedReply = hs == 0 && ps == 0 && command == expected;
    if (status == MLC_PACKET_SUCCESSFUL && expectedReply) return 0;
    if (status == 2 && expectedReply) return 1;
    if (status == MLC_PACKET_FAILED) return -1;
    if (status == MLC_PACKET_SUCCESSFUL || status == 2) {
      grace = false;  // packets keep coming: no time-out while they do
      continue;
    }
    if (GetTickCount() - start < ms) {
      Sleep(1);
      continue;
    }
    // One more poll after the time is up, so a reply that came during the last Sleep is still
    // accepted.
    if (!grace) {
      grace = true;
      continue;
    }
    if (wDbWin & DBG_ERROR) DebugMsg("!   ReceivePacket - no reply 0x%02X within %lu ms\n", expected, ms);
    if (errorOnTimeout) SendErrorPacket(port, 6, TRUE);
    PerPortInfo* p = ObtainPPI(port);
    if (p && p->bLastMlcCommand != MLC_EXIT) StartAllOverAgain(port, TRUE);
    CheckReleasePPI(p, port);
    return -1;
  }
}

// Returns 1 only after the printer has accepted the credit. The channel's own count of granted
// credits is not changed here.
int MLCIssueCredit(BYTE port, BYTE hostSocket, BYTE periSocket, WORD credit) {
  PortLock p(port);
  if (!p || !SendCommand(port, wire::Credit(hostSocket, periSocket, credit))) return 0;
  p->bLastMlcCommand = MLC_CREDIT;
  return ReceivePacket(port, 0, 0, 0x83, TRUE, DWORD(gMLC_Packet_TimeOut_While_Busy)) == 0 ? 1 : 0;
}

int MLCCreditRequest(BYTE port, BYTE hostSocket, BYTE periSocket, WORD asked) {
  PortLock p(port);
  if (!p) return 0;
  // Only one command can be outstanding, as bLastMlcCommand holds just one; a second would make
  // the first one's reply look unexpected.
  if (p->bLastMlcCommand != NO_COMMAND) {
    if (wDbWin & DBG_ERROR) DebugMsg("!   MLCCreditRequest - command %u outstanding\n", p->bLastMlcCommand);
    return 0;
  }
  if (!SendCommand(port, wire::CreditRequest(hostSocket, periSocket, asked))) return 0;
  p->bLastMlcCommand = MLC_CREDIT_REQUEST;
  // The host socket goes along so that Reply can find the channel and add the granted count to it.
  // A result of 1 says that the printer agreed, not how much it gave.
  return ReceivePacket(port, 0, hostSocket, 0x84, TRUE, DWORD(gMLC_Packet_TimeOut_While_Busy)) == 0 ? 1 : 0;
}

// The caller must hold the port lock, as SlotBlock requires, and must test get(), since the record
// is null when the port is out of range or the block can't be locked.
ChannelRef::ChannelRef(BYTE port, BYTE slot) : port_(port), block_(0), record_(nullptr) {
  if (port >= kPorts || !pPerPortInfo) return;
  block_ = SlotBlock(port, slot);
  record_ = static_cast<uint8_t*>(LockMLCCheck(port, block_));
}

ChannelRef::~ChannelRef() {
  if (record_) UnlockMLCCheck(port_, block_);
}

// Locks the whole array and points to one entry in it; an index at or past the count leaves the
// pointer null.
SocketRef::SocketRef(BYTE port, WORD index) : port_(port), info_(nullptr) {
  if (port >= kPorts || !pPerPortInfo) return;
  const PerPortInfo& p = pPerPortInfo[port];
  if (!p.hSocketInfoArray || index >= p.bSocketInfoCount) return;
  if (auto* array = static_cast<SocketInfo*>(LockMLCCheck(port, p.hSocketInfoArray))) info_ = array + index;
}

SocketRef::~SocketRef() {
  // The array handle is read from the port's record again, so the array must not be replaced while
  // a SocketRef to it exists.
  if (info_) UnlockMLCCheck(port_, pPerPortInfo[port_].hSocketInfoArray);
}

// 0 also stands for a socket index that has no entry, so callers must not take it for a usable
// size.
WORD PtoHSize(BYTE port, WORD socketIndex) {
  SocketRef s(port, socketIndex);
  return s.get() ? s.get()->wPtoHPacketSize : 0;
}

}  // namespace mlc
