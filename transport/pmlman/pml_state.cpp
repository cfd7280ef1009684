// Blocks, locks, the client state and the request/reply exchange.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <memsvc/memsvc.h>
#include <p1284mlc/p1284mlc.h>
#include <plat/clock.h>
#include <transport/dbmsg.h>

#include "pml_internal.h"
#include "pml_wire.h"

namespace pml {
namespace {

struct CallbackTable {
  std::mutex mu;
  std::map<WORD, PMLCALLBACK> byClient;
};

CallbackTable& Callbacks() {
  static CallbackTable table;
  return table;
}

thread_local int heldHere[kPorts] = {};

// The wait reads the link itself rather than leave the reply to the
// companion program's next poll tick; on the manager window's own thread
// (nobody else would dispatch there) it also hands the manager its events.
// True when the poll read a packet.
bool ServeManager() {
  const bool read = MLCPollChannels(0) != 0;
  HWND manager = reinterpret_cast<HWND>(uintptr_t(pGlobalData->hManagerWnd));
  if (!manager || GetWindowThreadProcessId(manager, nullptr) != GetCurrentThreadId()) return read;
  MSG msg{};
  while (PeekMessageW(&msg, manager, PML_MLC_MESSAGE, PML_MLC_MESSAGE, PM_REMOVE)) DispatchMessageW(&msg);
  return read;
}

bool Taken(DWORD waited) { return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED; }

}  // namespace

DWORD AllocBlock(DWORD size) { return memAllocBlock(PMLMapMemInfo, size); }
DWORD ReAllocBlock(DWORD block, DWORD size) { return memReAllocBlock(PMLMapMemInfo, block, size); }
void FreeBlock(DWORD block) {
  if (block) memFreeBlock(PMLMapMemInfo, block);
}
void* LockBlock(DWORD block) { return memLockBlock(PMLMapMemInfo, block); }
void UnlockBlock(DWORD block) { memUnlockBlock(PMLMapMemInfo, block); }

DWORD CopyToBlock(const BYTE* bytes, size_t length) {
  const DWORD block = AllocBlock(DWORD(length ? length : 1));
  if (!block) return 0;
  if (length) {
    Locked<BYTE> b(block);
    if (!b) {
      FreeBlock(block);
      return 0;
    }
    std::memcpy(b.get(), bytes, length);
  }
  return block;
}

void KeepCallback(WORD client, PMLCALLBACK callback) {
  CallbackTable& t = Callbacks();
  std::lock_guard guard(t.mu);
  t.byClient[client] = callback;
}

void DropCallback(WORD client) {
  CallbackTable& t = Callbacks();
  std::lock_guard guard(t.mu);
  t.byClient.erase(client);
}

PMLCALLBACK CallbackOf(WORD client) {
  CallbackTable& t = Callbacks();
  std::lock_guard guard(t.mu);
  auto it = t.byClient.find(client);
  return it == t.byClient.end() ? nullptr : it->second;
}

GlobalData* ObtainGlobal() {
  WaitForSingleObject(GlobalDataMutex, INFINITE);
  return pGlobalData;
}

void ReleaseGlobal() { ReleaseMutex(GlobalDataMutex); }

BOOL InvalidClient(WORD slot) {
  const BOOL invalid = slot >= ObtainGlobal()->wNumClientEntries;
  ReleaseGlobal();
  return invalid;
}

PMLPort* GetClientPort(const PMLClient& client) {
  if (client.port == 0 || client.port > kPorts) return nullptr;
  return &pPortsArray[client.port - 1];
}

void SetClientPort(PMLClient& client, BYTE port) {
  if (port < kPorts) client.port = BYTE(port + 1);
}

void ClearClientPort(PMLClient& client) { client.port = 0; }

BOOL EmptyClientPort(const PMLClient& client) { return client.port == 0; }

LONG fWaitForPort(BYTE port) {
  if (!Taken(WaitForSingleObject(PortMutexArray[port], kPortWait))) return PML_TIME_OUT;
  ++heldHere[port];
  return PML_SUCCESS;
}

void ReleasePort(BYTE port) {
  --heldHere[port];
  ReleaseMutex(PortMutexArray[port]);
}

bool HoldsPort(BYTE port) { return heldHere[port] > 0; }

void YieldCPU() { Sleep(kYield); }

// The requester reads the link itself, spins a little (the manager most
// often stores the reply in far less time than a pause), then sleeps on the
// port's reply event. A poll reads one packet a port, and the reply may come
// behind the printer's credit for the next requests, so after a packet the
// link is read again before any sleep. The sleep is cut into short slices
// so that a slow printer's reply is still read at the pace of the old poll,
// and the 60 s bound is measured on the clock either way. On the virtual
// clock a timed wait lasts until the test advances time, so there the wait
// only pauses.
BYTE WaitForReply(PMLPort* port) {
  constexpr int kYieldsBeforeSleep = 100;
  constexpr int kMostReadsBeforeSleep = 4;
  constexpr DWORD kSleepSlice = 1;
  const HANDLE event = ReplyEventArray[port - pPortsArray];
  const uint64_t start = plat::clock::NowMs();
  int reads = 0;
  for (;;) {
    BYTE state = __atomic_load_n(&port->replyState, __ATOMIC_ACQUIRE);
    if (state != REPLY_WAITING) return state;
    if (plat::clock::NowMs() - start > kPortWait) {
      BYTE expected = REPLY_WAITING;
      // A reply stored at this very moment still wins.
      if (__atomic_compare_exchange_n(&port->replyState, &expected, BYTE(REPLY_TIMEOUT), false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE))
        return REPLY_TIMEOUT;
      return expected;
    }
    const bool read = ServeManager();
    for (int i = 0; i < kYieldsBeforeSleep; ++i) {
      if ((state = __atomic_load_n(&port->replyState, __ATOMIC_ACQUIRE)) != REPLY_WAITING) return state;
      std::this_thread::yield();
    }
    if (read && ++reads < kMostReadsBeforeSleep) continue;
    reads = 0;
    if (event && !plat::clock::IsVirtual())
      WaitForSingleObject(event, kSleepSlice);
    else
      plat::clock::PollPause();
  }
}

void SetReplyState(BYTE port, BYTE state) {
  __atomic_store_n(&pPortsArray[port].replyState, state, __ATOMIC_RELEASE);
  if (ReplyEventArray[port]) SetEvent(ReplyEventArray[port]);
}

int iLocateObject(const BYTE* id, WORD length, BYTE port) {
  const PMLPort& p = pPortsArray[port];
  if (!p.hTrapEnabledArray) return -1;
  Locked<PMLObject> objects(p.hTrapEnabledArray);
  if (!objects) return -1;
  const BYTE hash = bHashObjName(id, length);
  for (int i = 0; i < p.objectCount; ++i) {
    const PMLObject& o = objects[i];
    if (o.refCount && o.hash == hash && o.idLength == length && std::memcmp(o.id, id, length) == 0) return i;
  }
  return -1;
}

LONG iWriteAndReadValue(BYTE port, const BYTE* request, WORD length, WORD room, BYTE* value, BYTE* type) {
  PMLPort* p = &pPortsArray[port];
  if (!p->channel) return PML_FAILED;
  if (fWaitForPort(port) != PML_SUCCESS) return PML_TIME_OUT;
  LONG result = PML_SUCCESS;
  PrintPMLMessage("    Sent    ", request, length);
  // The state goes to waiting before the write: the reply may be stored
  // before MLCWrite returns.
  __atomic_store_n(&p->replyState, BYTE(REPLY_WAITING), __ATOMIC_RELEASE);
  // A set left from the last exchange (its requester saw the state first)
  // would end the first sleep at once.
  if (ReplyEventArray[port]) ResetEvent(ReplyEventArray[port]);
  if (MLCWrite(p->channel, request, length, 0, 0) != LONG(length)) {
    __atomic_store_n(&p->replyState, BYTE(REPLY_RECEIVED), __ATOMIC_RELEASE);
    result = PML_BAD_REPLY;
  } else {
    switch (WaitForReply(p)) {
      case REPLY_DISCONNECTED:
        result = PML_LINK_LOST;
        break;
      case REPLY_TIMEOUT:
        result = PML_TIME_OUT;
        break;
      case REPLY_READ_FAILED:
        result = PML_FAILED;
        break;
      default:
        if (!value) {
          result = 0;
          break;
        }
        if (Locked<BYTE> reply(p->hReply); reply) {
          PrintPMLMessage("    Received", reply.get(), p->replyLength);
          result = ParseReply(reply.get(), p->replyLength, value, room, type);
        } else {
          result = PML_BAD_REPLY;
        }
    }
  }
  ReleasePort(port);
  return result;
}

bool PortHasClients(BYTE port) {
  Clients t;
  if (!t) return false;
  const WORD n = pGlobalData->wNumClientEntries;
  for (WORD slot = 0; slot < n; ++slot)
    if (t[slot].port == port + 1) return true;
  return false;
}

void FreePortObjects(PMLPort* p) {
  if (p->hTrapEnabledArray) {
    if (Locked<PMLObject> objects(p->hTrapEnabledArray); objects)
      for (int i = 0; i < p->objectCount; ++i) {
        FreeBlock(objects[i].hObjValue);
        objects[i].hObjValue = 0;
      }
    FreeBlock(p->hTrapEnabledArray);
  }
  p->hTrapEnabledArray = 0;
  p->objectCount = 0;
  FreeBlock(p->hReply);
  p->hReply = 0;
  p->replyLength = 0;
}

LONG iCheckOpenPort(BYTE port) {
  if (port >= kPorts) return PML_BAD_ARGUMENT;
  if (fWaitForPort(port) != PML_SUCCESS) return PML_TIME_OUT;
  LONG result = PML_SUCCESS;
  PMLPort* p = &pPortsArray[port];
  if (!hPortHandles[port]) hPortHandles[port] = MLCGetPortHandle(port);
  if (!hPortHandles[port]) {
    result = PML_NO_CHANNEL;
  } else if (!p->channel) {
    GlobalData* g = ObtainGlobal();
    DWORD size = 1024;
    WORD channel = 0;
    BYTE level = 255;
    const LONG opened =
        MLCOpenChannel(port, 1, MLC_MESSAGE_CHANNEL, &size, &channel, reinterpret_cast<HWND>(uintptr_t(g->hManagerWnd)),
                       PML_MLC_MESSAGE, port, nullptr, &level);
    if (opened < 0) {
      p->channel = 0;
      result = PML_NO_CHANNEL;
    } else {
      FreePortObjects(p);
      p->replyState = REPLY_RECEIVED;
      p->channel = channel;
    }
    ReleaseGlobal();
  }
  ReleasePort(port);
  return result;
}

void CheckClosePort(BYTE port) {
  PMLPort* p = &pPortsArray[port];
  if (!p->channel) return;
  if (!PortHasClients(port)) {
    FreePortObjects(p);
    MLCCloseChannel(p->channel);
    p->channel = 0;
  }
  if (hPortHandles[port]) MLCReleasePortHandle(hPortHandles[port]);
  hPortHandles[port] = nullptr;
}

void PrintPMLMessage(const char* tag, const BYTE* bytes, size_t length) {
  if (!(wDbWin & DBG_DETAIL)) return;
  std::string text = tag;
  char hex[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += hex;
  }
  DebugMsg("%s\n", text.c_str());
}

}  // namespace pml
