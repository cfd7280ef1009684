// Stream channels: the ring of arriving data, reads and writes, and credit
// in both directions.
#include <algorithm>
#include <cstring>
#include <vector>

#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"
#include "mlc_wait.h"
#include "mlc_wire.h"

namespace mlc {
namespace {

// Space answers are capped here: 40 credits of 1026 bytes make 41040, which is reported as 32767.
constexpr DWORD kMaxSpaceAnswer = 0x7FFF;
// A packet cut short is sent again at most this often before the write
// fails and the link is reset.
constexpr int kMaxResends = 3;

BYTE PortOf(WORD handle) { return BYTE(handle >> 8); }
BYTE SlotOf(WORD handle) { return BYTE((handle & 0xFF) - 0x80); }

// Returns null when no hidden window is registered; the global lock is held only for the read.
HWND Hidden() {
  const uint32_t window = ObtainMGD()->hHiddenWindow;
  ReleaseMGD();
  return reinterpret_cast<HWND>(uintptr_t(window));
}

void ReadNow() {
  if (HWND hidden = Hidden()) PostMessageW(hidden, WM_MLC_POLL_NOW, 0, 0);
}

// The ring's bytes from the read position, as one or two pieces.
void TakeFromRing(StreamChannel* s, const uint8_t* ring, BYTE* out, DWORD n) {
  // lLastPos is one past the ring's end. With lLastPos 4096, lReadPos 4000 and n 200, 96 bytes
  // come from the end and 104 from the start, leaving lReadPos at 104. An exact fit leaves it at
  // lLastPos, and the next call then starts at the front.
  const DWORD toEnd = DWORD(s->lLastPos - s->lReadPos);
  if (toEnd < n) {
    if (out && g_bDoMemCopy) {
      std::memcpy(out, ring + s->lReadPos, toEnd);
      std::memcpy(out + toEnd, ring, n - toEnd);
    }
    s->lReadPos = int32_t(n - toEnd);
  } else {
    if (out && g_bDoMemCopy) std::memcpy(out, ring + s->lReadPos, n);
    s->lReadPos += int32_t(n);
  }
}

}  // namespace

// One credit allows one packet to the peripheral. The total must fit 16 bits: 0xFFF0 plus 0x20 is
// refused with error 3 and the old count stays.
int AddStreamCredits(BYTE port, StreamChannel* s, WORD credit) {
  const DWORD sum = s->wHostHtoPCredits + credit;
  if (sum > 0xFFFF) {
    SendErrorPacket(port, 3, FALSE);
    return 3;
  }
  const bool hadNone = s->wHostHtoPCredits == 0;
  s->wHostHtoPCredits = sum;
  // The event marks the change from no credit to some; further credit on top raises none. Clearing
  // the request flag lets a later shortage ask again.
  if (credit && hadNone) {
    DeliverEvent(port, s, MLC_SEND_CREDIT, 0);
    s->fRequestedCredits = 0;
  }
  return 0;
}

// Returns 3 when the grant fails, 1 when room for a whole packet remains after a grant, and 0
// otherwise.
int GrantAnyCredits(BYTE port, StreamChannel* s) {
  if (fInCreditOffer) return 0;
  fInCreditOffer = TRUE;
  int result = 0;
  const DWORD ptoh = PtoHSize(port, s->wSocketIndex);
  // A socket configured without room for data offers nothing.
  if (s->fOpen && ptoh && s->wAvailBytes >= ptoh) {
    // With 5000 bytes free and packets of 1024, 4 credits are offered and 904 bytes stay back.
    // Fewer credits than wPtoHMark are not worth a packet and wait for more space.
    const DWORD n = std::min<DWORD>(s->wAvailBytes / ptoh, 0xFFFF);
    if (n >= s->wPtoHMark) {
      if (MLCIssueCredit(port, s->bHostSocket, s->bPeriSocket, WORD(n))) {
        // Granted space is reserved for packets still to come, so it leaves the pool only once the
        // grant has succeeded.
        s->wAvailBytes -= n * ptoh;
        result = s->wAvailBytes >= ptoh ? 1 : 0;
      } else {
        result = 3;
      }
    }
  }
  fInCreditOffer = FALSE;
  return result;
}

// The first call sends a request; later calls poll for its answer. The socket numbers are copied
// first because the exchanges may remove the channel, which is why it is looked up again after
// each one.
LONG RequestStreamCredits(BYTE port, StreamChannel* s) {
  const BYTE hsid = s->bHostSocket, psid = s->bPeriSocket;
  if (!CheckPortAndHsid(port, hsid)) return MLC_DEVICE_FAILURE;
  if (!s->fRequestedCredits) {
    if (!MLCCreditRequest(port, hsid, psid, 0xFFFF)) return MLC_DEVICE_FAILURE;
    ChannelRef r(port, BYTE(hsid - 0x80));
    if (!r.get()) return MLC_DEVICE_FAILURE;
    // If credit arrived during the exchange, nothing is left outstanding and the clock is not
    // started.
    if (r.stream()->wHostHtoPCredits == 0) {
      r.stream()->fRequestedCredits = 1;
      r.stream()->dwCreditRequestTime = GetTickCount();
    }
    return 0;
  }
  MLCLocalPoll(0, 1);
  ChannelRef r(port, BYTE(hsid - 0x80));
  if (!r.get() || r.get()[1] != psid) return MLC_DEVICE_FAILURE;
  // The unsigned difference stays right when the tick count wraps. After gCreditTimeout a grant of
  // zero credits is sent and the clock restarts.
  if (r.stream()->wHostHtoPCredits == 0 && GetTickCount() - r.stream()->dwCreditRequestTime > DWORD(gCreditTimeout)) {
    MLCIssueCredit(port, hsid, psid, 0);
    ChannelRef again(port, BYTE(hsid - 0x80));
    if (!again.get()) return MLC_DEVICE_FAILURE;
    again.stream()->dwCreditRequestTime = GetTickCount();
  }
  return 0;
}

// The header has been read already and the payload is still on the port. Room and packet size are
// checked before any of it is read.
int ProcessStreamData(BYTE port, StreamChannel* s, const BYTE* header) {
  const wire::Header h = wire::ReadHeader(header);
  const DWORD length = DWORD(h.length - wire::kHeaderSize);
  const DWORD ptoh = PtoHSize(port, s->wSocketIndex);
  auto* ring = static_cast<uint8_t*>(LockMLCCheck(port, s->hRingBuffer));
  if (!ring || s->wAllocated - s->wLength < length || ptoh < length) {
    if (ring) UnlockMLCCheck(port, s->hRingBuffer);
    SendErrorPacket(port, length > ptoh ? 5 : 1, TRUE);
    return MLC_PACKET_FAILED;
  }
  AddStreamCredits(port, s, h.credit);  // an overflow is reported; the data is still taken
  const DWORD toEnd = DWORD(s->lLastPos - s->lWritePos);
  // With lLastPos 4096, lWritePos 3900 and 500 bytes, 196 go to the end and 304 to the front, and
  // lWritePos becomes 304.
  const DWORD first = std::min(length, toEnd);
  DWORD n = 0, m = 0;
  int status = MultiVCOMMRead(port, ring + s->lWritePos, first, DWORD(gMLC_Inter_Packet_Time_Out), &n);
  if (status == MLC_PACKET_SUCCESSFUL && n == first && length > first)
    status = MultiVCOMMRead(port, ring, length - first, DWORD(gMLC_Inter_Packet_Time_Out), &m);
  UnlockMLCCheck(port, s->hRingBuffer);
  // On a short read the positions and counts stay as they were, so the partial bytes never become
  // readable.
  if (status != MLC_PACKET_SUCCESSFUL || n + m < length) {
    SendErrorPacket(port, 6, TRUE);
    return MLC_PACKET_FAILED;
  }
  s->lWritePos = length < toEnd ? s->lWritePos + int32_t(length) : int32_t(length - toEnd);
  // The packet's credit had reserved ptoh bytes. For 200 bytes out of 1024, 824 return to the pool
  // now and the other 200 when CopyStreamData takes them.
  s->wAvailBytes += ptoh - length;
  s->wLength += length;
  if (s->wLength && s->fReadNotice) {
    // One notice is given per arming; the next CopyStreamData call arms it again.
    s->fReadNotice = 0;
    DeliverEvent(port, s, MLC_READ_STREAM, WORD(std::min<DWORD>(s->wLength, 0xFFFF)));
  }
  return MLC_PACKET_SUCCESSFUL;
}

// A null buffer only asks how much is waiting. A blocking call that finds too little waits for the
// full count; otherwise the call takes what is there and may return less than asked, even 0.
LONG CopyStreamData(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms) {
  const BYTE port = PortOf(handle), slot = SlotOf(handle);
  ChannelRef r(port, slot);
  if (!r.get() || r.get()[2] != (handle & 0xFF) || r.type() != MLC_STREAM_CHANNEL) return MLC_INVALID_HANDLE;
  StreamChannel* s = r.stream();
  if (!s->hRingBuffer) return MLC_NO_STREAM_BUFFER;
  s->fReadNotice = 1;
  if (!buffer) {
    if (s->wLength == 0) ReadNow();
    return LONG(s->wLength);
  }
  // The wait window keeps its count in a 16-bit word, so only the low 16 bits of the length are
  // used for waiting.
  const WORD wanted16 = WORD(length & 0xFFFF);
  if (block && s->wLength < wanted16) {
    WaitWindow wait(handle, buffer, 0, wanted16);
    if (!wait.get()) return MLC_UNRECOVERABLE_ERROR;
    s->hWaitWindow = uint32_t(reinterpret_cast<uintptr_t>(wait.get()));
    // Sent at once so that bytes already in the ring are taken before waiting for new ones.
    SendMessageW(wait.get(), WM_MLC_WAIT_EVENT, 0, MLC_READ_STREAM);
    wait.Run(port, ms, [&] { return wait.count() == 0; });
    const bool done = wait.done();
    const WORD left = wait.count();
    ChannelRef after(port, slot);
    // The channel may have been closed or its slot reused during the wait; the block handle shows
    // whether this is still the same one.
    if (after.get() && after.block() == r.block()) after.stream()->hWaitWindow = 0;
    if (done) return MLC_DEVICE_FAILURE;
    if (left) return MLC_TIME_OUT;
    if (after.get() && after.stream()->wLength == 0) ReadNow();
    return wanted16;
  }
  DWORD copied = 0;
  auto* ring = static_cast<const uint8_t*>(LockMLCCheck(port, s->hRingBuffer));
  if (!ring) return MLC_NO_STREAM_BUFFER;
  const DWORD ptoh = PtoHSize(port, s->wSocketIndex);
  DWORD wanted = DWORD(length);
  // Granting credit inside the loop can let more data in, so wLength is tested again on each pass.
  while (wanted && s->wLength) {
    const DWORD n = std::min(wanted, s->wLength);
    TakeFromRing(s, ring, buffer + copied, n);
    copied += n;
    wanted -= n;
    s->wLength -= n;
    s->wAvailBytes += n;
    if (ptoh > DWORD(gGRANT_CREDIT_FAST_SIZE) && GrantAnyCredits(port, s) == 3) {
      UnlockMLCCheck(port, s->hRingBuffer);
      return MLC_UNRECOVERABLE_ERROR;
    }
  }
  UnlockMLCCheck(port, s->hRingBuffer);
  if (s->wLength == 0) ReadNow();
  return LONG(copied);
}

// Sends whole packets while credit lasts and returns the bytes written, which can be fewer than
// asked. With a null buffer it reports the space, though with no credit even that call first
// requests some.
LONG WriteStreamData(WORD handle, const BYTE* buffer, LONG length, WORD block, DWORD ms) {
  const BYTE port = PortOf(handle), slot = SlotOf(handle);
  const BYTE hsid = BYTE(handle & 0xFF);
  PerPortInfo* p = &pPerPortInfo[port];
  ChannelRef r(port, slot);
  if (!p->hChanPtrArray || !r.get() || r.get()[2] != hsid || r.type() != MLC_STREAM_CHANNEL)
    return MLC_INVALID_HANDLE;
  StreamChannel* s = r.stream();
  const BYTE psid = s->bPeriSocket;
  WORD htop = 0;
  {
    SocketRef info(port, s->wSocketIndex);
    htop = info.get() ? info.get()->wHtoPPacketSize : 0;
  }
  if (s->wHostHtoPCredits == 0) {
    if (block && s->fRequestedCredits) {
      // Waits for the printer's MLC_CREDIT, reading the link meanwhile.
      const DWORD limit = ms == DWORD(-1) ? DWORD(gCreditTimeout) : ms;
      const DWORD start = GetTickCount();
      while (s->wHostHtoPCredits == 0 && s->fRequestedCredits && GetTickCount() - start < limit) {
        BYTE hs, ps, command;
        WORD l;
        const int status = PollForData(port, &hs, &ps, &command, &l, 0);
        if (status == MLC_PACKET_FAILED) return MLC_DEVICE_FAILURE;
        if (status == MLC_PACKET_NOTHING) Sleep(1);
        ChannelRef still(port, slot);
        // Polling can process a close or a reset, after which s would point at a channel that is
        // gone.
        if (!still.get() || still.block() != r.block()) return MLC_DEVICE_FAILURE;
      }
      if (s->wHostHtoPCredits == 0) return MLC_TIME_OUT;
    } else if (RequestStreamCredits(port, s) < 0) {
      return MLC_DEVICE_FAILURE;
    }
    ChannelRef still(port, slot);
    if (!still.get() || still.block() != r.block()) return MLC_DEVICE_FAILURE;
  }
  const DWORD space = DWORD(htop) * s->wHostHtoPCredits;
  if (!buffer) return LONG(std::min(space, kMaxSpaceAnswer));
  if (block && space < DWORD(length)) {
    WaitWindow wait(handle, const_cast<BYTE*>(buffer), 0, WORD(length));
    if (!wait.get()) return MLC_UNRECOVERABLE_ERROR;
    s->hWaitWindow = uint32_t(reinterpret_cast<uintptr_t>(wait.get()));
    // Posted, not sent, so the first write happens inside Run and under its time limit.
    PostMessageW(wait.get(), WM_MLC_WAIT_EVENT, 0, MLC_SEND_CREDIT);
    const bool inTime = wait.Run(port, ms, [&] { return wait.count() == 0; });
    const WORD left = wait.count();
    ChannelRef after(port, slot);
    if (after.get() && after.block() == r.block()) after.stream()->hWaitWindow = 0;
    if (left == 0) return length;
    // Data left although Run ended in time means the done flag stopped the wait.
    return inTime ? MLC_DEVICE_FAILURE : MLC_TIME_OUT;
  }
  DWORD written = 0;
  int resends = 0;
  // Each packet is built whole, so it goes to the port in one write: the
  // one copy of the payload on its way out.
  const DWORD packetData = htop ? htop : 1;
  std::vector<BYTE> packet(wire::kHeaderSize + std::min<DWORD>(packetData, DWORD(length)));
  while (written < DWORD(length) && s->wHostHtoPCredits) {
    // 2500 bytes with a packet size of 1026 go out as 1026, 1026 and 448, using three credits.
    const WORD n = WORD(std::min<DWORD>(packetData, DWORD(length) - written));
    wire::WriteHeader(packet.data(), wire::Header{hsid, psid, WORD(n + wire::kHeaderSize), 0, 0});
    std::memcpy(packet.data() + wire::kHeaderSize, buffer + written, n);
    if (!SendPacket(port, packet.data(), WORD(n + wire::kHeaderSize))) return MLC_WRITE_FAILURE;
    // Neither the credit nor written has changed yet, so continuing rebuilds the same packet.
    if (gRetry_Resent_Stream_Packet && p->dwLastLinkError == MLC_CE_PTO) {
      p->dwLastLinkError = 0;
      if (++resends > kMaxResends) {
        StartAllOverAgain(port, TRUE);
        return MLC_WRITE_FAILURE;
      }
      continue;  // the same packet again, whole
    }
    resends = 0;
    --s->wHostHtoPCredits;
    written += n;
  }
  return LONG(written);
}

}  // namespace mlc
