// Message channels: two receive buffers and a queue of outgoing messages.
#include <algorithm>
#include <cstring>

#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"
#include "mlc_wait.h"
#include "mlc_wire.h"

namespace mlc {
namespace {

// Moves whole messages between a channel's buffers and its peer, spending one send credit on each
// message sent. WritePacketData sends at once when it has credit and otherwise asks for some,
// queueing the bytes if none comes and the caller allows it. ProcessMessagePacket reads an
// arriving message into a free buffer and announces it, and CopyPacketData hands the oldest one to
// the caller. Emptying a buffer also lets SendNextMessage try the head of the queue.
BYTE PortOf(WORD handle) { return BYTE(handle >> 8); }
// The low byte of a handle is the slot plus 0x80, so 0x0183 names slot 3 of port 1.
BYTE SlotOf(WORD handle) { return BYTE((handle & 0xFF) - 0x80); }

// Writes one message: header with one credit for its answer, then the bytes.
bool Send(BYTE port, const MessageChannel* m, const BYTE* data, WORD size) {
  return SendHeaderPacket(port, m->bHostSocket, m->bPeriSocket, WORD(size + wire::kHeaderSize), 1, 0) &&
         (size == 0 || SendPacket(port, data, size));
}

WORD HtoPSize(BYTE port, WORD socketIndex) {
  SocketRef s(port, socketIndex);
  return s.get() ? s.get()->wHtoPPacketSize : 0;
}

}  // namespace

LONG QueueMessage(BYTE port, MessageChannel* m, const BYTE* data, WORD size) {
  // The bytes start at offset 6, so a 10-byte message fills 16 of the 18 bytes requested.
  const DWORD block = AllocMLCCheck(port, DWORD(size) + 8);
  auto* q = static_cast<uint8_t*>(LockMLCCheck(port, block));
  if (!q) return MLC_OUT_OF_MEMORY;
  std::memcpy(q + kQueuedLengthAt, &size, 2);
  if (size) std::memcpy(q + kQueuedDataAt, data, size);
  UnlockMLCCheck(port, block);
  // A zero tail means an empty queue, where the block becomes the head as well; otherwise the old
  // tail points to it, which keeps sending order.
  if (m->hQueueTail) {
    if (auto* tail = static_cast<uint8_t*>(LockMLCCheck(port, m->hQueueTail))) {
      std::memcpy(tail + kQueuedNextAt, &block, 4);
      UnlockMLCCheck(port, m->hQueueTail);
    }
  } else {
    m->hQueueHead = block;
  }
  m->hQueueTail = block;
  ++m->bQueuedCount;
  return 1;
}

LONG SendNextMessage(BYTE port, MessageChannel* m) {
  if (!m->wSendCredit || !m->hQueueHead) return 1;
  const DWORD head = m->hQueueHead;
  auto* q = static_cast<uint8_t*>(LockMLCCheck(port, head));
  if (!q) return MLC_WRITE_FAILURE;
  WORD size = 0;
  DWORD next = 0;
  std::memcpy(&size, q + kQueuedLengthAt, 2);
  std::memcpy(&next, q + kQueuedNextAt, 4);
  const bool sent = Send(port, m, q + kQueuedDataAt, size);
  UnlockMLCCheck(port, head);
  // A failed send leaves the block at the head and the credit unspent, so a later call tries the
  // same message again.
  if (!sent) return MLC_WRITE_FAILURE;
  --m->wSendCredit;
  if (m->bQueuedCount) --m->bQueuedCount;
  m->hQueueHead = next;
  if (!next) m->hQueueTail = 0;
  FreeMLCCheck(port, head);
  return 1;
}

int ProcessMessagePacket(BYTE port, MessageChannel* m, const BYTE* header) {
  const wire::Header h = wire::ReadHeader(header);
  // A stated length below the header size wraps to a value near 65535, which is above any ordinary
  // socket limit and so is refused.
  const WORD length = WORD(h.length - wire::kHeaderSize);
  if (length > PtoHSize(port, m->wSocketIndex)) {
    SendErrorPacket(port, 5, TRUE);
    return MLC_PACKET_FAILED;
  }
  // The sum is made in 32 bits and capped: 65530 plus 10 gives 65535, where a 16-bit sum would
  // wrap to 4.
  m->wSendCredit = WORD(std::min<DWORD>(DWORD(m->wSendCredit) + h.credit, 0xFFFF));
  // A one-buffer channel's buffer 1 always reads empty, so a second message
  // there replaces an unread first.
  if (m->wMessageLength[0] && m->wMessageLength[1]) {
    SendErrorPacket(port, 1, TRUE);
    return MLC_PACKET_FAILED;
  }
  // With two buffers, lengths {40, 0} choose buffer 1 and {0, 40} choose buffer 0, while
  // lOldestBuffer keeps naming the one that filled first.
  const int target = m->bBufferCount == 2 && m->wMessageLength[0] ? 1 : 0;
  if (m->lOldestBuffer < 0) m->lOldestBuffer = target;
  auto* buffer = static_cast<uint8_t*>(LockMLCCheck(port, m->hBuffer[target]));
  DWORD n = 0;
  const int status = buffer ? MultiVCOMMRead(port, buffer, length, DWORD(gMLC_Inter_Packet_Time_Out), &n)
                            : MLC_PACKET_FAILED;
  if (buffer) UnlockMLCCheck(port, m->hBuffer[target]);
  if (status != MLC_PACKET_SUCCESSFUL || n < length) {
    SendErrorPacket(port, 6, TRUE);
    return MLC_PACKET_FAILED;
  }
  m->wMessageLength[target] = length;
  DeliverEvent(port, m, MLC_READ_MESSAGE, length);
  return MLC_PACKET_SUCCESSFUL;
}

LONG CopyPacketData(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms) {
  const BYTE port = PortOf(handle), slot = SlotOf(handle);
  ChannelRef r(port, slot);
  if (!r.get() || r.get()[2] != (handle & 0xFF) || r.type() != MLC_MESSAGE_CHANNEL) return MLC_INVALID_HANDLE;
  MessageChannel* m = r.message();
  const int index = m->lOldestBuffer >= 0 ? (m->lOldestBuffer & 1) : 0;
  LONG candidate = m->wMessageLength[index];
  if (!buffer) return candidate;
  if (block && m->lOldestBuffer < 0) {
    WaitWindow wait(handle, nullptr, m->hBuffer[index], 0);
    if (!wait.get()) return MLC_UNRECOVERABLE_ERROR;
    m->hWaitWindow = uint32_t(reinterpret_cast<uintptr_t>(wait.get()));
    const bool inTime = wait.Run(port, ms, [&] { return wait.count() != 0; });
    const WORD got = wait.count();
    // The channel may have closed during the wait, so m is used again only if the slot still holds
    // the same block. Clearing hWaitWindow stops later events from going to a window that ends
    // with this call.
    ChannelRef after(port, slot);
    if (after.get() && after.block() == r.block()) after.message()->hWaitWindow = 0;
    if (!got && !inTime) return MLC_TIME_OUT;
    if (!got) return MLC_DEVICE_FAILURE;
    // The window read the message onto its own buffer, where it still is.
    if (!after.get() || after.block() != r.block()) return MLC_DEVICE_FAILURE;
    candidate = got;
    if (length < candidate) {
      // Too small for it: the message waits again.
      m->wMessageLength[index] = WORD(candidate);
      if (m->lOldestBuffer < 0) m->lOldestBuffer = index;
      return MLC_BUFFER_TOO_SMALL;
    }
    const auto* data = static_cast<const uint8_t*>(LockMLCCheck(port, m->hBuffer[index]));
    if (!data) return MLC_DEVICE_FAILURE;
    std::memcpy(buffer, data, size_t(candidate));
    UnlockMLCCheck(port, m->hBuffer[index]);
    return candidate;
  }
  if (candidate == 0) return MLC_NO_MESSAGE;
  if (length < candidate) return MLC_BUFFER_TOO_SMALL;
  const auto* data = static_cast<const uint8_t*>(LockMLCCheck(port, m->hBuffer[index]));
  if (!data) return MLC_DEVICE_FAILURE;
  std::memmove(buffer, data, size_t(candidate));  // the wait window reads a buffer onto itself
  UnlockMLCCheck(port, m->hBuffer[index]);
  m->wMessageLength[index] = 0;
  const int other = 1 - index;
  // After buffer 0 is read, a message waiting in buffer 1 becomes the oldest; with none there, -1
  // lets a blocking read wait again.
  m->lOldestBuffer = m->bBufferCount == 2 && m->wMessageLength[other] ? other : -1;
  const LONG sent = SendNextMessage(port, m);
  return sent < 0 ? sent : candidate;
}

LONG WritePacketData(WORD handle, const BYTE* data, LONG size, WORD block) {
  const BYTE port = PortOf(handle), slot = SlotOf(handle);
  ChannelRef r(port, slot);
  if (!pPerPortInfo[port].hChanPtrArray || !r.get() || r.get()[2] != (handle & 0xFF) ||
      r.type() != MLC_MESSAGE_CHANNEL)
    return MLC_INVALID_HANDLE;
  MessageChannel* m = r.message();
  // A socket that cannot be looked up gives a limit of 0, so only an empty message gets past this
  // test.
  if (size < 0 || size > HtoPSize(port, m->wSocketIndex)) return MLC_BAD_LENGTH;
  if (!m->wSendCredit) {
    if (!MLCCreditRequest(port, m->bHostSocket, m->bPeriSocket, 0xFFFF)) return MLC_DEVICE_FAILURE;
    // The channel can disappear during the credit request, so m must not be touched until its slot
    // shows the same block.
    ChannelRef still(port, slot);
    if (!still.get() || still.block() != r.block()) return MLC_DEVICE_FAILURE;
  }
  if (block && (!m->wSendCredit || m->bQueuedCount)) return MLC_CANNOT_SEND_NOW;
  // A queued message returns its size just as a sent one does, so success here does not mean that
  // the bytes have left.
  if (!m->wSendCredit) return QueueMessage(port, m, data, WORD(size)) < 0 ? MLC_OUT_OF_MEMORY : size;
  --m->wSendCredit;
  if (!Send(port, m, data, WORD(size))) return MLC_WRITE_FAILURE;
  return size;
}

}  // namespace mlc
