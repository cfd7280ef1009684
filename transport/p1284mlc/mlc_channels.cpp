// Channels: opening, closing, slots, events and their delivery, the
// call-back windows, the read and write entries and the poller.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"
#include "mlc_wire.h"

namespace mlc {
namespace {

// Opens, closes and polls logical channels and brings their events to the program that opened
// them. An open sets up the link if needed, claims a slot with its buffers and exchanges an open
// command with the printer; a close undoes this, and the last channel on a port ends the link.
// Events are posted to a waiting window, the owner's window or a hidden call-back window, whose
// procedure makes the call. Channel records live in shared memory, which is why the port lock is
// held around each open, close, read and write.
constexpr const WCHAR* kCallBackClass = u"QZMCallBack_WndClass";

// The call-backs of the channels this process opened, by call-back window:
// a call-back is never called through an address that came from shared
// memory or a message.
struct CallBacks {
  // Guards byWindow, which the opening thread fills and the window's procedure reads and erases
  // from.
  std::mutex mu;
  std::map<uint32_t, MLCCALLBACK> byWindow;
};

CallBacks& Table() {
  static CallBacks table;
  return table;
}

// Copies the pointer out under the mutex, so the call-back itself runs without it and may open or
// close channels.
MLCCALLBACK CallBackOf(HWND window) {
  CallBacks& t = Table();
  std::lock_guard guard(t.mu);
  auto it = t.byWindow.find(uint32_t(reinterpret_cast<uintptr_t>(window)));
  return it == t.byWindow.end() ? nullptr : it->second;
}

// Records store window handles in 32 bits; Windows keeps the significant part of a handle in those
// bits, so converting there and back loses nothing.
HWND Window(uint32_t handle) { return reinterpret_cast<HWND>(uintptr_t(handle)); }
uint32_t Handle32(HWND window) { return uint32_t(reinterpret_cast<uintptr_t>(window)); }

// The fields both kinds of record have, wherever each kind keeps them.
struct Owner {
  uint8_t* hostSocket;
  uint32_t* ownerWindow;
  uint32_t* waitWindow;
  uint32_t* callbackWindow;
  uint16_t* ownerMessage;
  uint32_t* ownerWParam;
  uintptr_t* callback;
  uint32_t* ownerNotice;
};

// Picks the layout by the type byte, and takes anything but a stream as a message channel, so that
// byte must be set before this is called.
Owner OwnerOf(uint8_t* record) {
  if (record[0] == MLC_STREAM_CHANNEL) {
    auto* s = reinterpret_cast<StreamChannel*>(record);
    return {&s->bHostSocket, &s->hOwnerWindow, &s->hWaitWindow, &s->hCallbackWindow,
            &s->wOwnerMessage, &s->dwOwnerWParam, &s->pfnCallback, &s->fOwnerNotice};
  }
  auto* m = reinterpret_cast<MessageChannel*>(record);
  return {&m->bHostSocket, &m->hOwnerWindow, &m->hWaitWindow, &m->hCallbackWindow,
          &m->wOwnerMessage, &m->dwOwnerWParam, &m->pfnCallback, &m->fOwnerNotice};
}

void Post(uint32_t window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageW(Window(window), message, wParam, lParam);
}

bool RegisterCallBackClass() {
  WNDCLASSW wc{};
  // Looks for the class first, because registering the same class twice in one module fails.
  if (GetClassInfoW(hMlcInstance, kCallBackClass, &wc)) return true;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = CallBackWndProc;
  wc.hInstance = hMlcInstance;
  wc.lpszClassName = kCallBackClass;
  return RegisterClassW(&wc) != 0;
}

// Stop is stored as 0, so a nonzero state means a timer command is in force; FreeChannel relies on
// that. The state is updated even when there is no window to post to. Callers hold the global
// data.
void PostTimer(MlcGlobalData* g, WORD command, LPARAM period) {
  if (g->hHiddenWindow) Post(g->hHiddenWindow, WM_MLC_POLL_TIMER, command, period);
  g->wPollTimerState = command == MLC_TIMER_STOP ? 0 : command;
}

// Ends the companion program when the failed open leaves no channel anywhere. MLCOpenChannel calls
// it after giving up the port lock.
LONG OpenFailed(LONG result) {
  if (AllChannelsClosed()) KillHiddenExe();
  return result;
}

// Runs under the port lock taken by MLCOpenChannel. The work goes from link to socket to slot to
// buffers to the open command, and each stage needs the results of the one before.
LONG Open(BYTE port, BYTE periSocket, BYTE type, DWORD* size, WORD* handle, HWND owner, UINT message, DWORD wParam,
          MLCCALLBACK callback, BYTE* statusLevel) {
  PerPortInfo* p = &pPerPortInfo[port];
  if (p->bChannelsAllocated == kMaxChannels) return MLC_NO_FREE_CHANNEL;
  // A failed initialisation gets one reset and one more try. If that fails too, the port is reset
  // again, this time with TRUE, and the open gives up.
  if (!p->fMlcInitDone && MLCInit(port) != MLC_SUCCESS) {
    StartAllOverAgain(port, FALSE);
    if (MLCInit(port) != MLC_SUCCESS) {
      StartAllOverAgain(port, TRUE);
      return MLC_INIT_FAILED;
    }
  }
  const BYTE level = statusLevel ? *statusLevel : 0;
  LONG socket = GetSocketInfo(port, periSocket, level);
  if (socket < 0) {
    // A socket that cannot be read gets the same single retry: reset the port, initialise it again
    // and ask once more.
    StartAllOverAgain(port, FALSE);
    if (MLCInit(port) != MLC_SUCCESS) return MLC_INIT_FAILED;
    socket = GetSocketInfo(port, periSocket, level);
    if (socket < 0) return socket;
  }
  WORD ptoh = 0;
  {
    SocketRef s(port, WORD(socket));
    if (!s.get()) return MLC_SOCKET_CONFIG_FAILED;
    // The caller's level goes in as the request, and the level recorded for the socket comes back
    // through the same pointer.
    if (statusLevel) *statusLevel = s.get()->bStatusLevel;
    ptoh = s.get()->wPtoHPacketSize;
  }
  const LONG slot = AllocateSpaceForChannel(port, p, type);
  if (slot < 0) return slot;
  const BYTE hsid = BYTE(0x80 + slot);
  const WORD channel = WORD((port << 8) | hsid);
  if (handle) *handle = channel;
  HWND callbackWindow = nullptr;
  // The hidden window is made only for a caller with a call-back and no window of its own. It
  // belongs to the opening thread, so call-backs run on that thread, and only while it dispatches
  // messages.
  if (!owner && callback) {
    if (RegisterCallBackClass())
      callbackWindow = CreateWindowExW(0, kCallBackClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, hMlcInstance, nullptr);
    if (!callbackWindow) {
      // The printer has not been told of the channel yet, so it is closed without a close command
      // or an owner notice.
      CloseChannel(channel, FALSE, FALSE);
      return MLC_UNRECOVERABLE_ERROR;
    }
    CallBacks& t = Table();
    std::lock_guard guard(t.mu);
    t.byWindow[Handle32(callbackWindow)] = callback;
  }
  WORD credit = 0;
  {
    ChannelRef r(port, BYTE(slot));
    if (!r.get()) return MLC_OUT_OF_MEMORY;
    // These four bytes lie at the same offsets in both kinds of record; the fields that differ in
    // place go through OwnerOf. The call-back is stored as a mere 1 or 0, the address staying in
    // this process's table.
    uint8_t* record = r.get();
    record[0] = type;
    record[1] = periSocket;
    record[2] = hsid;
    record[3] = port;
    const Owner o = OwnerOf(record);
    *o.ownerWindow = Handle32(owner);
    *o.callbackWindow = Handle32(callbackWindow);
    *o.ownerMessage = WORD(message);
    *o.ownerWParam = wParam & 0xFFFF;
    *o.callback = callback ? 1 : 0;
    bool allocated = true;
    if (type == MLC_STREAM_CHANNEL) {
      StreamChannel* s = r.stream();
      s->wSocketIndex = WORD(socket);
      if (size && *size) {
        // The ring must hold at least one full packet, and the enlarged size is reported back
        // through size.
        const DWORD ring = std::max<DWORD>(*size, ptoh);
        *size = ring;
        // One credit stands for one packet of room. A ring of 4096 with packets of 512 gives 8
        // credits, and a mark of 6 below; a requested size of 100 is raised to 512 and gives 1
        // credit. A packet size of 0 gives none and avoids the division.
        credit = WORD(ptoh ? std::min<DWORD>(ring / ptoh, 0xFFFF) : 0);
        s->hRingBuffer = AllocMLCCheck(port, ring);
        allocated = s->hRingBuffer != 0;
        s->lLastPos = int32_t(ring);
        s->wAllocated = ring;
        s->wPtoHMark = credit * 3u / 4u;
        s->bBufferFlags |= 1;
      }
    } else {
      MessageChannel* m = r.message();
      m->wSocketIndex = WORD(socket);
      // -1 means that no message is waiting; CallBackWndProc tests for it before using the value
      // as an index.
      m->lOldestBuffer = -1;
      m->bBufferCount = 1;
      // At least one byte is asked for, so a packet size of 0 does not turn into an empty
      // allocation.
      m->hBuffer[0] = AllocMLCCheck(port, std::max<WORD>(ptoh, 1));
      allocated = m->hBuffer[0] != 0;
      // A nonzero size adds a second buffer, and just then is the printer offered a credit, for
      // one message.
      if (allocated && size && *size) {
        *size = ptoh;
        m->hBuffer[1] = AllocMLCCheck(port, std::max<WORD>(ptoh, 1));
        allocated = m->hBuffer[1] != 0;
        m->bBufferCount = 2;
        credit = 1;
      }
    }
    if (!allocated) {
      CloseChannel(channel, FALSE, FALSE);
      return MLC_OUT_OF_MEMORY;
    }
  }
  const wire::Command open = wire::OpenChannel(hsid, periSocket, credit);
  if (!SendPacket(port, open.bytes, open.size)) return MLC_OPEN_FAILED;
  p->bLastMlcCommand = MLC_OPEN_CHANNEL;
  // The awaited reply code is the command with 0x80 added: 0x01 is answered by 0x81, and likewise
  // 0x82 for close and 0x88 for exit.
  const int reply = ReceivePacket(port, 0, hsid, 0x81, FALSE, DWORD(gMLC_Packet_TimeOut_While_Not_Busy));
  if (reply == 1) {
    CloseChannel(channel, FALSE, FALSE);
    return MLC_NO_FREE_CHANNEL;
  }
  if (reply != 0) return MLC_OPEN_FAILED;
  // A zero reply is not enough: the record must also be marked open by now. It is read as a stream
  // for both kinds, so fOpen must keep the same offset in MessageChannel. The owner notice is
  // switched on only after this, so a failed open sends the owner no disconnect.
  ChannelRef r(port, BYTE(slot));
  if (!r.get() || !reinterpret_cast<StreamChannel*>(r.get())->fOpen) {
    CloseChannel(channel, FALSE, FALSE);
    return MLC_OPEN_FAILED;
  }
  *OwnerOf(r.get()).ownerNotice = 1;
  return MLC_SUCCESS;
}

// Frees what hangs from the record but not the record itself, which CloseChannel still reads
// afterwards.
void FreeBlocks(BYTE port, uint8_t* record) {
  if (record[0] == MLC_STREAM_CHANNEL) {
    StreamChannel* s = reinterpret_cast<StreamChannel*>(record);
    if (s->hRingBuffer) FreeMLCCheck(port, s->hRingBuffer);
    s->hRingBuffer = 0;
    return;
  }
  MessageChannel* m = reinterpret_cast<MessageChannel*>(record);
  // Each link is read before its block is freed, and the limit ends the walk if a damaged queue
  // runs in a circle.
  for (DWORD queued = m->hQueueHead, n = 0; queued && n < 4096; ++n) {
    DWORD next = 0;
    if (const void* q = LockMLCCheck(port, queued)) {
      std::memcpy(&next, static_cast<const uint8_t*>(q) + kQueuedNextAt, sizeof next);
      UnlockAllMLCCheck(port, queued);
    }
    FreeMLCCheck(port, queued);
    queued = next;
  }
  m->hQueueHead = m->hQueueTail = 0;
  m->bQueuedCount = 0;
  for (DWORD& b : m->hBuffer) {
    if (b) FreeMLCCheck(port, b);
    b = 0;
  }
}

// Stores the block handle in the table, with 0 marking the slot free. Slots outside the table are
// ignored.
void SetSlot(BYTE port, BYTE slot, DWORD block) {
  const PerPortInfo& p = pPerPortInfo[port];
  if (!p.hChanPtrArray || slot >= p.bChannelsAllocated) return;
  if (auto* array = static_cast<uint8_t*>(LockMLCCheck(port, p.hChanPtrArray))) {
    std::memcpy(array + size_t(slot) * 4, &block, 4);
    UnlockMLCCheck(port, p.hChanPtrArray);
  }
}

}  // namespace

// Posts an event to the first target that is set: the wait window, then the owner window, then the
// call-back window. The caller keeps the record locked. Event 256 with a high word of 16 travels
// as lParam 0x00100100.
void DeliverEvent(BYTE port, void* recordPointer, WORD event, WORD high) {
  auto* record = static_cast<uint8_t*>(recordPointer);
  const Owner o = OwnerOf(record);
  const LPARAM notice = LPARAM(DWORD(event) | (DWORD(high) << 16));
  const uint32_t targets[] = {*o.waitWindow, *o.ownerWindow};
  const UINT messages[] = {WM_MLC_WAIT_EVENT, *o.ownerMessage};
  for (int i = 0; i < 2; ++i) {
    if (!targets[i]) continue;
    if (IsWindow(Window(targets[i]))) {
      Post(targets[i], messages[i], *o.ownerWParam, notice);
      return;
    }
    // A target that is set but no longer exists swallows the event. Only a credit event goes on,
    // and then straight to the call-back, without trying the owner window.
    if (event != MLC_SEND_CREDIT) return;  // dropped
    break;
  }
  if (*o.callback && *o.callbackWindow)
    Post(*o.callbackWindow, WM_MLC_CALLBACK, event, LPARAM((port << 8) | *o.hostSocket));
}

// Returns the slot or a negative result, with the port lock held by the caller. The table grows by
// one entry only when no slot is free: with 3 of 3 in use it becomes 16 bytes and the new channel
// gets slot 3, socket 0x83.
LONG AllocateSpaceForChannel(BYTE port, PerPortInfo* p, BYTE type) {
  if (p->bChannelsAllocated == p->bChannelsUsed) {
    const DWORD size = DWORD(p->bChannelsAllocated + 1) * 4;
    const DWORD array = p->hChanPtrArray ? ReAllocMLCCheck(port, p->hChanPtrArray, size) : AllocMLCCheck(port, size);
    if (!array) return MLC_OUT_OF_MEMORY;
    p->hChanPtrArray = array;
    ++p->bChannelsAllocated;
    // Must follow the increment, since SetSlot refuses slots at or past bChannelsAllocated. It
    // marks the new entry free for the search below.
    SetSlot(port, BYTE(p->bChannelsAllocated - 1), 0);
  }
  LONG slot = -1;
  for (BYTE i = 0; i < p->bChannelsAllocated && slot < 0; ++i)
    if (!SlotBlock(port, i)) slot = i;
  if (slot < 0) return MLC_OUT_OF_MEMORY;
  const DWORD record = AllocMLCCheck(port, type == MLC_STREAM_CHANNEL ? sizeof(StreamChannel) : sizeof(MessageChannel));
  if (!record) return MLC_OUT_OF_MEMORY;
  if (auto* r = static_cast<uint8_t*>(LockMLCCheck(port, record))) {
    // Set before the record is put in its slot, because closing and freeing choose the layout by
    // this byte.
    r[0] = type;
    UnlockMLCCheck(port, record);
  }
  SetSlot(port, BYTE(slot), record);
  ++p->bChannelsUsed;
  ++dwOpenedChannelsPerApp;
  MlcGlobalData* g = ObtainMGD();
  // The first channel across all processes starts the companion's timer, at the long period.
  if (++g->wTotalChannelsOpened == 1 && g->hHiddenWindow) PostTimer(g, MLC_TIMER_LONG, gMax_Poll_Interval);
  ReleaseMGD();
  return slot;
}

// Does the counting for a closed channel, and shuts the link down with the port's last one. Record
// and slot stay for CloseChannel to release. The busy flag turns away a nested call, so one
// channel is not counted off twice.
void FreeChannel(BYTE port, BYTE slot) {
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return;
  if (!p->fMlcInitDone || (p->dwBusyFlags & kBusyFreeing)) {
    ReleasePPI(port);
    return;
  }
  p->dwBusyFlags |= kBusyFreeing;
  // The slot must still be filled here, so this has to run before CloseChannel clears it. The exit
  // command goes out while the port handle is still open.
  if (p->bChannelsUsed == 1 && SlotBlock(port, slot)) {
    if (p->bLastMlcCommand != MLC_ERROR_PENDING) {
      const wire::Command exit = wire::Exit();
      if (SendPacket(port, exit.bytes, exit.size)) {
        p->bLastMlcCommand = MLC_EXIT;
        ReceivePacket(port, 0, 0, 0x88, FALSE, DWORD(gMLC_Packet_TimeOut_While_Not_Busy));
      }
    }
    p->bChannelsUsed = 0;
    dwOpenedChannelsPerApp = 0;
    if (hPortArray[port]) {
      VCOMM_CloseComm(hPortArray[port]);
      hPortArray[port] = nullptr;
    }
    if (p->hSocketInfoArray) {
      UnlockAllMLCCheck(port, p->hSocketInfoArray);
      FreeMLCCheck(port, p->hSocketInfoArray);
      p->hSocketInfoArray = 0;
    }
    p->bSocketInfoCount = 0;
    // Makes the next open on this port initialise the link again.
    p->fMlcInitDone = 0;
  } else {
    if (p->bChannelsUsed) --p->bChannelsUsed;
    if (dwOpenedChannelsPerApp) --dwOpenedChannelsPerApp;
    // This process has no channel left, but others do: it closes its own port handle and leaves
    // the link up.
    if (!dwOpenedChannelsPerApp && hPortArray[port]) {
      VCOMM_CloseComm(hPortArray[port]);
      hPortArray[port] = nullptr;
    }
  }
  MlcGlobalData* g = ObtainMGD();
  if (g->wTotalChannelsOpened) --g->wTotalChannelsOpened;
  if (!g->wTotalChannelsOpened && g->wPollTimerState && g->hHiddenWindow) PostTimer(g, MLC_TIMER_STOP, 0);
  ReleaseMGD();
  p->dwBusyFlags &= ~kBusyFreeing;
  ReleasePPI(port);
}

// With sendClose the printer is asked first and the channel is released after its reply; without
// it only the local side is taken down. A nested call on the same port returns success at once,
// because the outer one is already at work.
LONG CloseChannel(WORD handle, BOOL sendClose, BOOL notifyOwner) {
  const BYTE port = BYTE(handle >> 8), hsid = BYTE(handle & 0xFF);
  if (port >= kPorts || !(hsid & 0x80)) return MLC_INVALID_HANDLE;
  const BYTE slot = BYTE(hsid - 0x80);
  PerPortInfo* p = ObtainPPI(port);
  if (p->dwBusyFlags & kBusyClosing) {
    ReleasePPI(port);
    return MLC_SUCCESS;
  }
  p->dwBusyFlags |= kBusyClosing;
  LONG result = MLC_SUCCESS;
  // Remembered so that, after waiting for the reply, the slot can be compared with what it held at
  // the start.
  const DWORD block = SlotBlock(port, slot);
  auto* record = static_cast<uint8_t*>(LockMLCCheck(port, block));
  if (!record) {
    result = MLC_INVALID_HANDLE;
  } else {
    if (record[0] == MLC_STREAM_CHANNEL) {
      auto* s = reinterpret_cast<StreamChannel*>(record);
      s->wAvailBytes = 0;
      if (!sendClose) s->fOpen = 0;
    }
    bool release = true;
    if (sendClose) {
      const wire::Command close = wire::CloseChannel(hsid, record[1]);
      // With an error pending nothing is sent. In that case, or when sending fails, the channel
      // keeps its slot and the result is MLC_CLOSE_FAILED.
      if (p->bLastMlcCommand == MLC_ERROR_PENDING || !SendPacket(port, close.bytes, close.size)) {
        release = false;
      } else {
        p->bLastMlcCommand = MLC_CLOSE_CHANNEL;
        release = ReceivePacket(port, 0, hsid, 0x82, FALSE, DWORD(gMLC_Packet_TimeOut_While_Not_Busy)) == 0;
      }
      // Still marked open: a failure, but the channel is freed anyway.
      if (!release || reinterpret_cast<StreamChannel*>(record)->fOpen) result = MLC_CLOSE_FAILED;
      // A reset on the way has taken the channel already.
      if (SlotBlock(port, slot) != block) release = false;
    }
    if (release) {
      // Goes first because it checks that the slot is still filled, which SetSlot undoes further
      // down.
      FreeChannel(port, slot);
      FreeBlocks(port, record);
      const Owner o = OwnerOf(record);
      if (*o.waitWindow) Post(*o.waitWindow, WM_MLC_WAIT_EVENT, *o.ownerWParam, MLC_DISCONNECT);
      if (notifyOwner && *o.ownerNotice) {
        if (*o.ownerWindow && IsWindow(Window(*o.ownerWindow))) {
          Post(*o.ownerWindow, *o.ownerMessage, *o.ownerWParam, MLC_DISCONNECT);
        } else if (*o.callback && *o.callbackWindow && IsWindow(Window(*o.callbackWindow))) {
          // Posted, not sent: the reset runs under the port lock, and the
          // window's thread may be waiting for that lock.
          Post(*o.callbackWindow, HIDDEN_DISCONNECT_LPT1 + port, *o.ownerWParam, 0);
        }
      }
      // Posted, because only the thread that created a window can destroy it. Coming after the
      // disconnect notice, it leaves the call-back in the table until that notice has been
      // handled.
      if (*o.callbackWindow) {
        Post(*o.callbackWindow, WM_CLOSE, 0, 0);
        *o.callbackWindow = 0;
      }
      // This drops the lock taken above as well, so record is set to null to keep the unlock at
      // the end from touching a freed block.
      UnlockAllMLCCheck(port, block);
      FreeMLCCheck(port, block);
      SetSlot(port, slot, 0);
      record = nullptr;
    }
    if (record) UnlockMLCCheck(port, block);
  }
  p->dwBusyFlags &= ~kBusyClosing;
  ReleasePPI(port);
  return result;
}

// Gives each initialised port with channels one turn: offer credits, then look for one packet.
// Ports whose lock is busy are passed over, so a poll does not wait behind a long read or write.
LONG MLCLocalPoll(WORD autoPing, WORD pollType) {
  const WORD type = std::min<WORD>(pollType, 2);  // statistics hold three types; higher ones count as type 2
  bool anyAnswer = false, anyIdle = false;
  for (BYTE port = 0; port < kPorts; ++port) {
    PerPortInfo* p = CheckPPI(port);
    if (!p) continue;
    if (!p->fMlcInitDone || !p->hChanPtrArray || !p->bChannelsUsed) {
      ReleasePPI(port);
      continue;
    }
    bool offerFailed = false;
    for (BYTE slot = 0; slot < p->bChannelsAllocated && !offerFailed; ++slot) {
      ChannelRef r(port, slot);
      // A result of 3, the value of MLC_PACKET_FAILED, ends the turn of this port before anything
      // is polled.
      if (r.type() == MLC_STREAM_CHANNEL && GrantAnyCredits(port, r.stream()) == 3) offerFailed = true;
    }
    if (!offerFailed) {
      BYTE hs, ps, command;
      WORD length;
      const int status = PollForData(port, &hs, &ps, &command, &length, 0);
      if (status == MLC_PACKET_SUCCESSFUL) {
        ++p->dwPollStats[type][0];
        anyAnswer = true;
      } else if (status == 2) {
        anyAnswer = true;
      } else if (status == MLC_PACKET_NOTHING) {
        ++p->dwPollStats[type][1];
        anyAnswer = true;
        bool idle = true;
        if (autoPing) {
          // After more empty polls than gPingInterval the port is pinged, and it counts as idle
          // only if its handle can still be had afterwards.
          if (p->dwEmptyPollCount > DWORD(gPingInterval)) {
            PingVcomm(port);
            idle = GetPortHandle(port) != nullptr;
          }
        } else {
          p->dwEmptyPollCount = 0;
        }
        anyIdle = anyIdle || idle;
      }
    }
    ReleasePPI(port);
  }
  // If no port gave one of the three answers above, the timer stays as it is. Otherwise a command
  // is posted only when the period has to change, so steady polling sends none.
  if (anyAnswer) {
    MlcGlobalData* g = ObtainMGD();
    if (g->hHiddenWindow) {
      if (anyIdle && g->wPollTimerState == MLC_TIMER_LONG) PostTimer(g, MLC_TIMER_SHORT, gMin_Poll_Interval);
      else if (!anyIdle && g->wPollTimerState == MLC_TIMER_SHORT) PostTimer(g, MLC_TIMER_LONG, gMax_Poll_Interval);
    }
    ReleaseMGD();
  }
  return anyIdle ? 0 : 1;
}

}  // namespace mlc

using namespace mlc;

LONG WINAPI MLCOpenChannel(BYTE port, BYTE periSocket, BYTE type, DWORD* size, WORD* handle, HWND owner, UINT message,
                           DWORD wParam, MLCCALLBACK callback, BYTE* statusLevel) {
  if (port >= kPorts) return MLC_BAD_PORT;
  if (type != MLC_STREAM_CHANNEL && type != MLC_MESSAGE_CHANNEL) return MLC_BAD_CHANNEL_TYPE;
  if (owner && !IsWindow(owner)) return MLC_NOT_A_WINDOW;
  ObtainPPI(port);
  const LONG r = Open(port, periSocket, type, size, handle, owner, message, wParam, callback, statusLevel);
  ReleasePPI(port);
  return r == MLC_SUCCESS ? r : OpenFailed(r);
}

LONG WINAPI MLCCloseChannel(WORD handle) {
  const BYTE port = BYTE(handle >> 8);
  if (!CheckPortAndHsid(port, BYTE(handle & 0xFF))) return MLC_INVALID_HANDLE;
  ObtainPPI(port);
  // The notice is cleared first, so that a reset met while waiting for the reply does not report a
  // disconnect to an owner that is closing anyway.
  if (void* record = LockChannelIdx(port, BYTE((handle & 0xFF) - 0x80))) {
    *OwnerOf(static_cast<uint8_t*>(record)).ownerNotice = 0;
    UnlockChannelIdx(port, BYTE((handle & 0xFF) - 0x80));
  }
  const LONG r = CloseChannel(handle, TRUE, FALSE);
  ReleasePPI(port);
  if (AllChannelsClosed()) KillHiddenExe();
  return r;
}

namespace {

LONG Read(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms) {
  const BYTE port = BYTE(handle >> 8);
  if (!CheckPortAndHsid(port, BYTE(handle & 0xFF))) return MLC_INVALID_HANDLE;
  ObtainPPI(port);
  const BYTE type = GetTypeIdx(port, BYTE((handle & 0xFF) - 0x80));
  const LONG r = type == MLC_STREAM_CHANNEL ? CopyStreamData(handle, buffer, length, block, ms)
                                            : CopyPacketData(handle, buffer, length, block, ms);
  ReleasePPI(port);
  return r;
}

}  // namespace

LONG WINAPI MLCRead(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms) {
  if (length < 0 || length > 0xFFFF) return MLC_BAD_LENGTH;
  return Read(handle, buffer, length, block, ms);
}

LONG WINAPI MLCRead64(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms) {
  if (length < 0) return MLC_BAD_LENGTH;
  return Read(handle, buffer, length, block, ms);
}

// Polls before it takes the port lock, when forced polling is on. The type is read afterwards
// under the lock, so a channel that has gone by then gives type 0 and MLC_INVALID_HANDLE.
LONG WINAPI MLCWrite(WORD handle, const BYTE* buffer, LONG length, WORD block, DWORD ms) {
  if (length < 0 || length > 0xFFFF) return MLC_BAD_LENGTH;
  const BYTE port = BYTE(handle >> 8);
  if (port >= kPorts) return MLC_INVALID_HANDLE;
  PerPortInfo* p = ObtainPPI(port);
  const bool used = p->bChannelsUsed != 0;
  ReleasePPI(port);
  if (!used || !CheckPortAndHsid(port, BYTE(handle & 0xFF))) return MLC_INVALID_HANDLE;
  if (gMlc_Force_Poll == 1) MLCLocalPoll(0, 1);
  ObtainPPI(port);
  const BYTE type = GetTypeIdx(port, BYTE((handle & 0xFF) - 0x80));
  LONG r = MLC_INVALID_HANDLE;
  if (type == MLC_STREAM_CHANNEL) r = WriteStreamData(handle, buffer, length, block, ms);
  if (type == MLC_MESSAGE_CHANNEL) r = WritePacketData(handle, buffer, length, block);
  ReleasePPI(port);
  return r;
}

LONG WINAPI MLCPollChannels(WORD autoPing) { return MLCLocalPoll(autoPing, 2); }
LONG WINAPI MLCPollChannels2(WORD autoPing, WORD pollType) { return MLCLocalPoll(autoPing, pollType); }

LRESULT WINAPI CallBackWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MLC_CALLBACK) {
    // A notice can arrive after its channel was closed, so with no channel open it is dropped, and
    // otherwise port, slot and record are checked again.
    WORD total = ObtainMGD()->wTotalChannelsOpened;
    ReleaseMGD();
    if (!total) return 0;
    const BYTE port = BYTE((lParam >> 8) & 0xFF), hsid = BYTE(lParam & 0xFF);
    if (port >= kPorts) return 0;
    PerPortInfo* p = ObtainPPI(port);
    MLCCALLBACK callback = CallBackOf(window);
    if (callback && CheckPortAndHsid(port, hsid) && p->hChanPtrArray) {
      DWORD ownerWParam = 0, length = 0;
      bool call = false;
      {
        // The values are copied out in this scope, so the record is unlocked before the call-back
        // runs and the call-back may close the channel. The port lock stays held during the call.
        ChannelRef r(port, BYTE(hsid - 0x80));
        if (r.type() == MLC_STREAM_CHANNEL && r.stream()->pfnCallback) {
          ownerWParam = r.stream()->dwOwnerWParam;
          call = true;
        } else if (r.type() == MLC_MESSAGE_CHANNEL && r.message()->pfnCallback && r.message()->lOldestBuffer >= 0) {
          ownerWParam = r.message()->dwOwnerWParam;
          // The lowest bit picks one of the two buffers.
          length = r.message()->wMessageLength[r.message()->lOldestBuffer & 1];
          call = true;
        }
      }
      if (call) callback(port, DWORD(wParam), ownerWParam, length);
    }
    ReleasePPI(port);
    return 0;
  }
  // The port is coded in the message number: HIDDEN_DISCONNECT_LPT1 + 2 means port 2. The record
  // is not consulted, as CloseChannel frees it right after posting this.
  if (message >= HIDDEN_DISCONNECT_LPT1 && message < HIDDEN_DISCONNECT_LPT1 + kPorts) {
    if (MLCCALLBACK callback = CallBackOf(window))
      callback(message - HIDDEN_DISCONNECT_LPT1, MLC_DISCONNECT, DWORD(wParam), 0);
    return 0;
  }
  if (message == WM_CLOSE) {
    {
      // Removed before the window is destroyed, because Windows may give the same handle to a new
      // window.
      CallBacks& t = Table();
      std::lock_guard guard(t.mu);
      t.byWindow.erase(Handle32(window));
    }
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
