// The manager window in the companion program: channel events, new values,
// trap notices and link loss; its start and stop; and the callback call on
// a callback client's hidden window.
#include <cstring>
#include <vector>

#include <nt/process.h>
#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>

#include "pml_internal.h"
#include "pml_wire.h"

namespace pml {
namespace {

// Turns channel events posted to a window into stored replies, object values, trap notices and
// link-loss cleanup in the shared records. An event enters at PMLManWndProc, HandleChannelEvent
// reads its bytes, and TakeMessage passes them to StoreReply for a waiting requester, to
// HandleNewValue for new values, or to both. Traps then reach clients through AnnounceTrap and
// TellClient, and callback clients are called from the same window procedure. Starting takes two
// sides: iInitPMLManager launches the program and polls managerState, which PMLActualInit sets
// once the window exists.
constexpr const WCHAR* kClass = u"pmlman_WndClass";

HWND Window(uint32_t handle) { return reinterpret_cast<HWND>(uintptr_t(handle)); }

// Holds GlobalDataMutex for the read alone, so the polling loop in iInitPMLManager leaves
// PMLActualInit room to take it and publish the running state.
BYTE ManagerState() {
  const BYTE state = BYTE(ObtainGlobal()->managerState);
  ReleaseGlobal();
  return state;
}

// The message as the port's reply for a waiting requester, else dropped.
void StoreReply(BYTE port, DWORD block, WORD length) {
  PMLPort* p = &pPortsArray[port];
  if (!CheckPort(port)) {
    if (wDbWin & DBG_INFO) DebugMsg("Nobody was waiting for a reply\n");
    FreeBlock(block);
    return;
  }
  // The block and its length must be in place before SetReplyState: the requester reads both as
  // soon as it sees the state leave REPLY_WAITING. The port owns the block from here on.
  FreeBlock(p->hReply);
  p->hReply = block;
  p->replyLength = length;
  SetReplyState(port, REPLY_RECEIVED);
}

void ReadFailed(BYTE port) {
  if (CheckPort(port)) SetReplyState(port, REPLY_READ_FAILED);
}

LONG TellLinkLost(WORD slot, WORD) {
  TellClient(slot, 0, PML_NOTICE_LINK_LOST);
  return PML_SUCCESS;
}

}  // namespace

bool RegisterWindowClass() {
  WNDCLASSW wc{};
  if (GetClassInfoW(hPmlInstance, kClass, &wc)) return true;
  wc.lpfnWndProc = PMLManWndProc;
  wc.hInstance = hPmlInstance;
  wc.lpszClassName = kClass;
  return RegisterClassW(&wc) != 0;
}

// The class's procedure goes with the library: a later load of it must
// register its own, not find this one.
void UnregisterWindowClass() { UnregisterClassW(kClass, hPmlInstance); }

// Uses the port lock as evidence: a requester holds it for the whole exchange, so if a zero wait
// obtains it, nobody is waiting, even when the state still says REPLY_WAITING after a requester
// died. A busy lock alone proves nothing, hence the state is returned then.
BOOL CheckPort(BYTE port) {
  const bool waiting = __atomic_load_n(&pPortsArray[port].replyState, __ATOMIC_ACQUIRE) == REPLY_WAITING;
  // The manager's own thread may be the requester (a disable sent while the
  // manager stops): its lock is held, and the reply is its own.
  if (HoldsPort(port)) return waiting;
  const DWORD taken = WaitForSingleObject(PortMutexArray[port], 0);
  if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
    ReleaseMutex(PortMutexArray[port]);
    return FALSE;
  }
  return waiting;
}

void ForEachNotify(WORD object, BYTE port, LONG (*action)(WORD slot, WORD entry)) {
  const WORD n = pGlobalData->wNumClientEntries;
  for (WORD slot = 0; slot < n; ++slot) {
    // The index is found under the locks but the action runs after they are released, because
    // actions lock the table again and may remove the entry. A client gets one call at most, for
    // its first matching entry.
    int entry = -1;
    {
      Clients t;
      if (!t) return;
      const PMLClient& c = t[slot];
      if (c.port != port + 1 || !c.notifyCount || !c.hNotify) continue;
      Locked<PMLNotify> list(c.hNotify);
      if (!list) continue;
      for (WORD i = 0; i < c.notifyCount; ++i)
        if (list[i].object == object) {
          entry = i;
          break;
        }
    }
    if (entry >= 0) action(slot, WORD(entry));
  }
}

LONG AnnounceTrap(WORD slot, WORD entry) {
  bool tell = false;
  {
    Clients t;
    if (!t) return PML_FAILED;
    PMLClient& c = t[slot];
    Locked<PMLNotify> list(c.hNotify);
    if (!list || entry >= c.notifyCount) return PML_FAILED;
    // A client is told only when its count of fired entries goes from 0 to 1. If a second object
    // fires while the first is still counted, wNumFired becomes 2 and no further notice is posted;
    // an entry already fired is not counted twice.
    if (!list[entry].fired) {
      list[entry].fired = 1;
      ++c.wNumFired;
      tell = c.wNumFired == 1 && c.hClientWnd && IsWindow(Window(c.hClientWnd));
    }
  }
  if (tell) TellClient(slot, 0, PML_NOTICE_TRAP);
  return PML_SUCCESS;
}

void TellClient(WORD slot, WPARAM wParam, WORD kind) {
  // The fields are copied out so that the table is not locked while a message is sent. The slot
  // travels in the high word of lParam: slot 2 gives 0x20000 plus the kind.
  uint32_t window = 0, callback = 0;
  UINT message = 0;
  {
    Clients t;
    if (!t) return;
    window = t[slot].hClientWnd;
    callback = t[slot].callback;
    message = t[slot].message;
  }
  HWND w = Window(window);
  if (!window || !IsWindow(w)) return;
  const LPARAM lParam = LPARAM(DWORD(slot) * 65536u + kind);
  // Link loss is sent, not posted, to a callback client: ProcessDisconnectMessage wipes the record
  // right after this returns, so the callback must have run by then. The window is closed
  // afterwards, and its handle cleared so that no later notice goes to it.
  if (kind == PML_NOTICE_LINK_LOST && callback) {
    SendMessageW(w, PML_CLIENT_MESSAGE, wParam, lParam);
    Clients t;
    if (t && t[slot].callback && IsWindow(w)) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      t[slot].hClientWnd = 0;
    }
    return;
  }
  PostMessageW(w, callback ? PML_CLIENT_MESSAGE : message, wParam, lParam);
}

void HandleNewValue(BYTE port, const BYTE* message, size_t length) {
  bool complete = true;
  const std::vector<NewValue> pairs = ParseNewValues(message, length, &complete);
  PMLPort* p = &pPortsArray[port];
  const bool trap = length && message[0] == PML_TRAP_REQUEST;
  // Values for objects missing from the port's table are skipped. A set reply updates values just
  // as a trap does, but only a trap marks entries as fired.
  for (const NewValue& v : pairs) {
    const int object = iLocateObject(message + v.id, v.idLength, port);
    if (object < 0) continue;
    {
      Locked<PMLObject> objects(p->hTrapEnabledArray);
      if (!objects) continue;
      PMLObject& o = objects[object];
      // A value of unchanged length is overwritten in place. Otherwise the new block is made
      // before the old one is freed, so a failed allocation leaves the previous value and length
      // intact.
      if (o.wValueLen != v.valueLength || !o.hObjValue) {
        const DWORD fresh = CopyToBlock(message + v.value, v.valueLength);
        if (!fresh) continue;
        FreeBlock(o.hObjValue);
        o.hObjValue = fresh;
      } else if (v.valueLength) {
        Locked<BYTE> stored(o.hObjValue);
        if (stored) std::memcpy(stored.get(), message + v.value, v.valueLength);
      }
      o.wValueLen = v.valueLength;
    }
    if (trap) ForEachNotify(WORD(object), port, AnnounceTrap);
  }
  if (!complete && (wDbWin & DBG_ERROR)) DebugMsg("Trap request syntax is bad, no notice sent\n");
  // The trap is acknowledged even if no object matched or the syntax was bad.
  if (trap) {
    static const BYTE kAck[2] = {PML_TRAP_REPLY, 0x00};
    if (MLCWrite(p->channel, kAck, 2, 0, 0xFFFFFFFF) != 2 && (wDbWin & DBG_ERROR))
      DebugMsg("    HandleNewValue: trap reply not written\n");
  }
}

void ProcessDisconnectMessage(BYTE port, BOOL tell) {
  PMLPort* p = &pPortsArray[port];
  // The waiting requester first: it pumps no messages, and a callback's
  // synchronous notice below must not wait on it.
  FreeBlock(p->hReply);
  p->hReply = 0;
  p->replyLength = 0;
  SetReplyState(port, REPLY_DISCONNECTED);
  if (p->hTrapEnabledArray) {
    // Entries name objects by index and objectCount bounds this loop, so they are removed before
    // FreePortObjects drops the table and sets the count to 0.
    for (WORD object = 0; object < p->objectCount; ++object) ForEachNotify(object, port, RemoveNotifyNoTell);
    FreePortObjects(p);
  }
  if (tell) {
    const WORD n = pGlobalData->wNumClientEntries;
    for (WORD slot = 0; slot < n; ++slot) {
      bool mine = false;
      {
        Clients t;
        mine = t && t[slot].port == port + 1;
      }
      if (!mine) continue;
      // The notice comes before the wipe because TellClient takes the window and callback from the
      // record. Zeroing it sets port to 0, which marks the slot free.
      TellLinkLost(slot, 0);
      Clients t;
      if (t) {
        FreeBlock(t[slot].hNotify);
        std::memset(&t[slot], 0, sizeof(PMLClient));
      }
    }
  }
  p->channel = 0;
}

void HandleChannelEvent(BYTE port, WORD event, WORD bytes) {
  if (event == MLC_DISCONNECT) return ProcessDisconnectMessage(port, TRUE);
  if (event != MLC_READ_MESSAGE || bytes == 0) return;
  PMLPort* p = &pPortsArray[port];
  // The bytes are kept twice: the shared block can become the reply that the requester's process
  // reads, while the private copy is parsed without holding a block lock. Read stays -1 if the
  // block cannot be allocated or locked, so those cases end like a short read, and a waiting
  // requester is woken at once instead of after 60 s.
  const DWORD block = AllocBlock(bytes);
  std::vector<BYTE> message(bytes);
  LONG read = -1;
  if (block) {
    Locked<BYTE> b(block);
    if (b) {
      read = MLCRead(p->channel, b.get(), bytes, 0, 0);
      if (read == bytes) std::memcpy(message.data(), b.get(), bytes);
    }
  }
  if (read != bytes) {
    FreeBlock(block);
    ReadFailed(port);
    return;
  }
  TakeMessage(port, block, message.data(), bytes);
}

// Needs at least one byte, since message[0] selects the case. For a set reply the values are
// stored first, so the requester finds them updated when StoreReply wakes it.
void TakeMessage(BYTE port, DWORD block, const BYTE* message, WORD bytes) {
  PrintPMLMessage("    Received", message, bytes);
  switch (message[0]) {
    case PML_TRAP_REQUEST:
      HandleNewValue(port, message, bytes);
      FreeBlock(block);
      return;
    case PML_SET_REPLY:
      HandleNewValue(port, message, bytes);
      return StoreReply(port, block, bytes);
    case PML_GET_REPLY:
    case PML_ENABLE_TRAP_REPLY:
    case PML_DISABLE_TRAP_REPLY:
      return StoreReply(port, block, bytes);
    default:
      FreeBlock(block);
  }
}

LONG iInitPMLManager() {
  // Held until the start has succeeded or failed, so a second caller waits here and then finds the
  // manager running instead of launching another program. An abandoned mutex counts as obtained.
  const DWORD waited = WaitForSingleObject(InitMutex, kInitWait);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return PML_FAILED;
  if (ManagerState() == PML_MANAGER_RUNNING) {
    ReleaseMutex(InitMutex);
    return PML_SUCCESS;
  }
  // A writable array, because CreateProcessW may modify the command line in place.
  WCHAR commandLine[] = u"VEILHOST.EXE";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    if (wDbWin & DBG_ERROR) DebugMsg("InitPML: CreateProc failed!\n");
    ReleaseMutex(InitMutex);
    return PML_FAILED;
  }
  LONG result = PML_SUCCESS;
  const DWORD start = GetTickCount();
  while (ManagerState() != PML_MANAGER_RUNNING) {
    const DWORD idle = WaitForInputIdle(process.hProcess, kInitWait);
    if (idle == WAIT_TIMEOUT) {
      if (wDbWin & DBG_ERROR) DebugMsg("Wait for input idle returned timeout\n");
      result = PML_FAILED;
      break;
    }
    // The idle wait itself failed, so there is nothing to poll on: one fixed 10 s pause, then the
    // state decides.
    if (idle != 0) {
      Sleep(kInitWait);
      if (ManagerState() != PML_MANAGER_RUNNING) result = PML_FAILED;
      break;
    }
    // Idle comes before the manager window exists; the whole wait is
    // bounded, and a program that ended is not waited for.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 || GetTickCount() - start >= kInitWholeWait) {
      // The state is read again because the manager may have started since the loop condition was
      // tested.
      if (ManagerState() != PML_MANAGER_RUNNING) {
        if (wDbWin & DBG_ERROR) DebugMsg("    iInitPMLManager: shutdown timeout\n");
        result = PML_FAILED;
      }
      break;
    }
    Sleep(50);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ReleaseMutex(InitMutex);
  return result;
}

}  // namespace pml

using namespace pml;

// Must not wait for InitMutex: iInitPMLManager holds it while polling for the state set here. The
// window handle is stored before the state, both under GlobalDataMutex, so whoever reads the
// running state can rely on the handle. The calling thread owns the window and has to pump its
// messages.
LONG WINAPI PMLActualInit(DWORD) {
  GlobalData* g = ObtainGlobal();
  LONG result = PML_SUCCESS;
  if (g->managerState != PML_MANAGER_RUNNING) {
    HWND window = nullptr;
    if (RegisterWindowClass())
      window = CreateWindowExW(0, kClass, u"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, hPmlInstance,
                               nullptr);
    if (!window) {
      result = PML_FAILED;
    } else {
      g->hManagerWnd = uint32_t(reinterpret_cast<uintptr_t>(window));
      g->managerState = PML_MANAGER_RUNNING;
    }
  }
  ReleaseGlobal();
  return result;
}

// DestroyWindow works only on the thread that created the window, so this belongs on the thread
// that ran PMLActualInit. Clients are unregistered while the window still exists, and
// GlobalDataMutex is released before that loop.
LONG WINAPI PMLActualDeInit(DWORD) {
  if (ManagerState() != PML_MANAGER_RUNNING) return PML_SUCCESS;
  WaitForSingleObject(InitMutex, INFINITE);
  ObtainGlobal()->managerState = PML_MANAGER_STOPPING;
  const WORD n = pGlobalData->wNumClientEntries;
  ReleaseGlobal();
  for (WORD slot = 0; slot < n; ++slot) {
    bool used = false;
    {
      Clients t;
      used = t && !EmptyClientPort(t[slot]);
    }
    if (!used) continue;
    PMLUnRegister(WORD(slot + 1));
    YieldCPU();
  }
  HWND window = Window(pGlobalData->hManagerWnd);
  if (IsWindow(window)) DestroyWindow(window);
  YieldCPU();
  UnregisterClassW(kClass, hPmlInstance);
  GlobalData* g = ObtainGlobal();
  g->hManagerWnd = 0;
  g->reserved = 0;
  g->wNumClientEntries = 0;
  g->managerState = PML_MANAGER_STOPPED;
  ReleaseGlobal();
  ReleaseMutex(InitMutex);
  return PML_SUCCESS;
}

LRESULT WINAPI PMLManWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PML_MLC_MESSAGE) {
    // Anyone may post: a port out of range is no port.
    if (wParam < kPorts) HandleChannelEvent(BYTE(wParam), LOWORD(lParam), HIWORD(lParam));
    return 0;
  }
  if (message == PML_CLIENT_MESSAGE) {
    // The message carries the slot, but callbacks are kept by client handle, which is slot + 1.
    // Adding 0x10000 makes the same shift in lParam: slot 2 arrives as 0x20000 plus the kind and
    // the callback sees 0x30000 plus the kind. A client with no callback kept in this process is
    // ignored.
    const WORD slot = HIWORD(lParam);
    if (!InvalidClient(slot))
      if (PMLCALLBACK callback = CallbackOf(WORD(slot + 1))) callback(wParam, LPARAM(DWORD(lParam) + 0x10000u));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
