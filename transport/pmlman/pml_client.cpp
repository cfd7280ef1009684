// The client interface: register, get, set, traps, unregister.
#include <cstring>
#include <vector>

#include <memsvc/memsvc.h>
#include <transport/dbmsg.h>

#include "pml_internal.h"
#include "pml_wire.h"

namespace pml {
namespace {

constexpr const char* kClientsBlock = "PML_CLIENTS_DATA";

// Callers copy the id into buffers of PML_MAX_OBJECT_ID bytes, so this test must come before any
// such copy.
bool BadId(const BYTE* id, WORD length) { return !id || length < 1 || length > PML_MAX_OBJECT_ID; }

// The registered client of a handle: its slot, or -1 (invalid or free).
int SlotOf(WORD client) {
  // Handles are slot + 1, so handle 1 is slot 0. Zero is refused first because WORD(0 - 1) would
  // be tested as slot 65535.
  if (client == 0 || InvalidClient(WORD(client - 1))) return -1;
  Clients t;
  if (!t || EmptyClientPort(t[client - 1u])) return -1;
  return client - 1;
}

HWND Window(uint32_t handle) { return reinterpret_cast<HWND>(uintptr_t(handle)); }
uint32_t Handle32(HWND window) { return uint32_t(reinterpret_cast<uintptr_t>(window)); }

// A free slot marked with the port, the table grown when none is free; -1
// when the table cannot grow.
int TakeSlot(BYTE port) {
  // The global data stays held from the search to the marking of the slot, so two registrations
  // cannot claim the same one.
  GlobalData* g = ObtainGlobal();
  int taken = -1;
  {
    Clients t;
    if (!t || g->wNumClientEntries == 0) {
      hClientsKey = memReAllocNamedBlock(PMLMapMemInfo, kFirstClientsBlockSize, kClientsBlock);
      if (!hClientsKey) hClientsKey = memAllocNamedBlock(PMLMapMemInfo, kFirstClientsBlockSize, kClientsBlock);
      if (hClientsKey) {
        g->wNumClientEntries = kFirstClientEntries;
        Clients fresh;
        if (fresh)
          for (int slot = 0; slot < kFirstClientEntries; ++slot) std::memset(&fresh[slot], 0, sizeof(PMLClient));
      }
    }
  }
  if (hClientsKey) {
    {
      Clients t;
      if (t)
        for (int slot = 0; slot < g->wNumClientEntries; ++slot)
          if (EmptyClientPort(t[slot])) {
            taken = slot;
            break;
          }
    }
    // The table grows by one record, after the scope above has unlocked it. With 8 records in use
    // the new one is slot 8 and the count becomes 9.
    if (taken < 0) {
      const DWORD size = (g->wNumClientEntries + 1u) * sizeof(PMLClient);
      if (memReAllocNamedBlock(PMLMapMemInfo, size, kClientsBlock)) taken = g->wNumClientEntries++;
    }
    if (taken >= 0) {
      Clients t;
      if (t) {
        std::memset(&t[taken], 0, sizeof(PMLClient));
        SetClientPort(t[taken], port);
      } else {
        taken = -1;
      }
    }
  }
  ReleaseGlobal();
  return taken;
}

void FreeSlot(int slot) {
  Clients t;
  if (t) {
    std::memset(&t[slot], 0, sizeof(PMLClient));
    ClearClientPort(t[slot]);
  }
  DropCallback(WORD(slot + 1));
}

// The client's notification entries, for a scope.
struct Entries {
  // Holds the list locked as long as it lives, with the count as it was at the start; it must go
  // out of scope before the list is resized or freed.
  explicit Entries(const PMLClient& c) : n(c.notifyCount), block(c.hNotify), list(c.hNotify) {}
  WORD n;
  DWORD block;
  Locked<PMLNotify> list;
  int Find(WORD object) const {
    if (!list) return -1;
    for (WORD i = 0; i < n; ++i)
      if (list[i].object == object) return i;
    return -1;
  }
};

}  // namespace

// Removes a client's entry in three phases: read it under lock, lower the object's refCount and,
// if tell is set and no client is left, send the disable request, then lock again and delete. The
// locks are dropped for the exchange, so the state is checked anew afterwards.
LONG iRemoveNotify(WORD slot, WORD entry, BOOL tell) {
  PMLPort* p = nullptr;
  WORD object = 0;
  bool fired = false;
  {
    Clients t;
    if (!t) return PML_FAILED;
    PMLClient& c = t[slot];
    p = GetClientPort(c);
    if (!p || !c.hNotify || entry >= c.notifyCount) return PML_LINK_LOST;
    Locked<PMLNotify> list(c.hNotify);
    if (!list) return PML_FAILED;
    object = list[entry].object;
    fired = list[entry].fired != 0;
  }
  LONG result = PML_SUCCESS;
  bool nowFree = false;
  BYTE id[PML_MAX_OBJECT_ID];
  WORD idLength = 0;
  {
    Locked<PMLObject> objects(p->hTrapEnabledArray);
    if (objects && object < p->objectCount) {
      PMLObject& o = objects[object];
      // refCount counts the clients that watch the object. With two of them the first removal
      // leaves 1 and sends nothing; the second reaches 0 and may disable the trap.
      if (o.refCount) --o.refCount;
      nowFree = o.refCount == 0;
      idLength = o.idLength;
      std::memcpy(id, o.id, idLength);
    }
  }
  if (tell && nowFree && idLength) {
    BYTE request[3 + PML_MAX_OBJECT_ID];
    const size_t n = BuildRequest(PML_DISABLE_TRAP_REQUEST, id, idLength, request);
    // The client table stays unlocked meanwhile, so that it can grow.
    result = iWriteAndReadValue(p->portIndex, request, WORD(n), 0, nullptr, nullptr);
    // A lost link ends the removal with the entry still in the list. Other failures go on to
    // remove it below and are returned at the end.
    if (result == PML_LINK_LOST) return result;
  }
  Clients t;
  if (!t) return PML_FAILED;
  PMLClient& c = t[slot];
  // The link may have gone during the exchange.
  if (EmptyClientPort(c) || !p->channel || entry >= c.notifyCount) return PML_LINK_LOST;
  // The object's row stays in the array with a refCount of 0, because notifications refer to
  // objects by index; PMLEnableNotification can reuse it later.
  if (nowFree) {
    Locked<PMLObject> objects(p->hTrapEnabledArray);
    if (objects && object < p->objectCount) {
      FreeBlock(objects[object].hObjValue);
      objects[object].hObjValue = 0;
      objects[object].wValueLen = 0;
    }
  }
  {
    Locked<PMLNotify> list(c.hNotify);
    // The last entry fills the gap, so the order is not kept: removing entry 0 of 3 moves entry 2
    // to the front.
    if (list) list[entry] = list[c.notifyCount - 1];
  }
  --c.notifyCount;
  if (fired && c.wNumFired) --c.wNumFired;
  if (c.notifyCount == 0) {
    FreeBlock(c.hNotify);
    c.hNotify = 0;
  } else {
    ReAllocBlock(c.hNotify, c.notifyCount * DWORD(sizeof(PMLNotify)));
  }
  return result;
}

LONG RemoveNotifyNoTell(WORD slot, WORD entry) { return iRemoveNotify(slot, entry, FALSE); }

}  // namespace pml

using namespace pml;

// Each stage follows the one before: manager, slot, open port, then window. A failure gives back
// what was taken, FreeSlot before CheckClosePort, and the caller's handle stays 0, which no client
// has.
LONG WINAPI PMLRegister(BYTE port, HWND window, WORD message, PMLCALLBACK callback, WORD* client) {
  if (client) *client = 0;
  if (port >= kPorts || !client) return PML_BAD_ARGUMENT;
  const LONG started = iInitPMLManager();
  if (started < 0) return started;
  const int slot = TakeSlot(port);
  if (slot < 0) return PML_OUT_OF_MEMORY;
  const LONG opened = iCheckOpenPort(port);
  if (opened != PML_SUCCESS) {
    FreeSlot(slot);
    return opened;
  }
  uint32_t notified = 0;
  if (window) {
    notified = Handle32(window);
  } else if (callback) {
    HWND hidden = nullptr;
    if (RegisterWindowClass())
      hidden = CreateWindowExW(0, u"pmlman_WndClass", u"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                               hPmlInstance, nullptr);
    if (!hidden) {
      FreeSlot(slot);
      CheckClosePort(port);
      return PML_FAILED;
    }
    notified = Handle32(hidden);
    KeepCallback(WORD(slot + 1), callback);
  }
  {
    Clients t;
    if (t) {
      // The shared record gets only a flag for the callback, since a function address holds only
      // in the process that gave it.
      t[slot].hClientWnd = notified;
      t[slot].message = window ? message : 0;
      t[slot].callback = !window && callback ? 1 : 0;
      t[slot].notifyCount = 0;
      t[slot].hNotify = 0;
      t[slot].wNumFired = 0;
    }
  }
  *client = WORD(slot + 1);
  return PML_SUCCESS;
}

// Entry 0 is removed until the list is empty, since the last entry moves into the freed place.
// Table locks end before each exchange with the printer.
void WINAPI PMLUnRegister(WORD client) {
  const int slot = SlotOf(client);
  if (slot < 0) return;
  BYTE port = 0;
  for (;;) {
    WORD count = 0;
    {
      Clients t;
      if (!t || EmptyClientPort(t[slot])) return;  // the link went meanwhile
      count = t[slot].notifyCount;
      // The record stores the port plus one, so 1 means port 0. It is read now because FreeSlot
      // will wipe it.
      port = BYTE(t[slot].port - 1);
    }
    if (count == 0) break;
    const LONG result = iRemoveNotify(WORD(slot), 0, TRUE);
    if (result < 0) {
      if (wDbWin & DBG_ERROR) DebugMsg("    PMLUnRegister: iRemoveNotify failed error =%d\n", int(result));
      // Dropped all the same.
      Clients t;
      if (!t || EmptyClientPort(t[slot])) return;
      PMLClient& c = t[slot];
      if (c.notifyCount) {
        {
          Locked<PMLNotify> list(c.hNotify);
          if (list) list[0] = list[c.notifyCount - 1];
        }
        if (--c.notifyCount == 0) {
          FreeBlock(c.hNotify);
          c.hNotify = 0;
          c.wNumFired = 0;
        }
      }
    }
  }
  HWND hidden = nullptr;
  {
    Clients t;
    if (t && t[slot].callback && IsWindow(Window(t[slot].hClientWnd))) hidden = Window(t[slot].hClientWnd);
  }
  // DestroyWindow works only on the thread that made the window, so a callback client has to be
  // unregistered on the thread that registered it.
  if (hidden) {
    DestroyWindow(hidden);
    YieldCPU();
  }
  // The slot goes first, so that CheckClosePort runs with this client already out of the table.
  FreeSlot(slot);
  CheckClosePort(port);
  YieldCPU();
}

// Answers from the stored value when iLocateObject finds the object among the port's trap objects,
// without asking the printer; otherwise it sends a GET_REQUEST. Both paths end with the value in
// wire form, converted for the client in one place.
LONG WINAPI PMLGetObjectValue(WORD client, const BYTE* id, WORD idLength, BYTE* value, WORD size, BYTE* type,
                              WORD* length) {
  const int slot = SlotOf(client);
  if (slot < 0 || BadId(id, idLength) || !value || size == 0 || !type || !length) return PML_BAD_ARGUMENT;
  BYTE port = 0;
  {
    Clients t;
    if (!t) return PML_BAD_ARGUMENT;
    port = BYTE(t[slot].port - 1);
  }
  std::vector<BYTE> wire(PML_VALUE_ROOM);
  BYTE wireType = 0;
  LONG wireLength = 0;
  const int object = iLocateObject(id, idLength, port);
  if (object >= 0) {
    const PMLPort& p = pPortsArray[port];
    Locked<PMLObject> objects(p.hTrapEnabledArray);
    if (!objects) return PML_FAILED;
    wireType = objects[object].bPMLType;
    wireLength = objects[object].wValueLen;
    if (wireLength) {
      Locked<BYTE> stored(objects[object].hObjValue);
      if (!stored) return PML_FAILED;
      std::memcpy(wire.data(), stored.get(), size_t(wireLength));
    }
  } else {
    BYTE request[3 + PML_MAX_OBJECT_ID];
    const size_t n = BuildRequest(PML_GET_REQUEST, id, idLength, request);
    wireLength = iWriteAndReadValue(port, request, WORD(n), PML_VALUE_ROOM, wire.data(), &wireType);
    if (wireLength < 0) return wireLength;
  }
  *type = wireType;
  const LONG handed = iPutClientsValue(wireType, wire.data(), int(wireLength), value, size);
  if (handed < 0) return handed;
  *length = WORD(handed);
  return handed;
}

// Sends the value in a SET_REQUEST and hands over the value in the answer. Unlike
// PMLGetObjectValue it returns PML_SUCCESS, with the length only in replyLength.
LONG WINAPI PMLSetObjectValue(WORD client, const BYTE* id, WORD idLength, const BYTE* value, BYTE type,
                              int valueLength, BYTE* reply, int replySize, WORD* replyLength) {
  if (client == 0 || InvalidClient(WORD(client - 1))) return PML_BAD_ARGUMENT;
  const int slot = SlotOf(client);
  if (slot < 0 || BadId(id, idLength) || !value || !reply || replySize <= 0 || !replyLength)
    return PML_BAD_ARGUMENT;
  if (valueLength < 0 || valueLength > PML_MAX_ITEM_DATA) return PML_BAD_ARGUMENT;
  BYTE port = 0;
  {
    Clients t;
    if (!t) return PML_BAD_ARGUMENT;
    port = BYTE(t[slot].port - 1);
  }
  // The 5 is 3 bytes besides the id and 2 of value header: an id of 4 and a value of 10 need 19
  // bytes.
  std::vector<BYTE> request(size_t(idLength) + size_t(valueLength) + 5);
  size_t n = BuildRequest(PML_SET_REQUEST, id, idLength, request.data());
  // The value is converted straight into its place, past a gap of two bytes. The header goes into
  // the gap afterwards because it holds the converted length.
  const LONG converted = iGetClientsValue(type, value, valueLength, request.data() + n + 2, valueLength);
  if (converted < 0) return converted;
  MakePMLHeader(type, WORD(converted), request.data() + n);
  n += 2 + size_t(converted);
  std::vector<BYTE> wire(PML_VALUE_ROOM);
  BYTE wireType = 0;
  const LONG got = iWriteAndReadValue(port, request.data(), WORD(n), PML_VALUE_ROOM, wire.data(), &wireType);
  if (got < 0) return got;
  const LONG handed = iPutClientsValue(type, wire.data(), int(got), reply, replySize);
  if (handed < 0) return handed;
  *replyLength = WORD(handed);
  return PML_SUCCESS;
}

// The first client to watch an object enables its trap at the printer and stores the value that
// comes back; later ones only add an entry and raise refCount.
LONG WINAPI PMLEnableNotification(WORD client, const BYTE* id, WORD idLength, WORD tag) {
  if (client == 0 || InvalidClient(WORD(client - 1)) || BadId(id, idLength)) return PML_BAD_ARGUMENT;
  const int slot = SlotOf(client);
  if (slot < 0) return PML_BAD_ARGUMENT;
  BYTE port = 0;
  {
    Clients t;
    if (!t) return PML_BAD_ARGUMENT;
    if (!t[slot].hClientWnd) return PML_NO_WINDOW;
    port = BYTE(t[slot].port - 1);
  }
  PMLPort* p = &pPortsArray[port];
  int object = iLocateObject(id, idLength, port);
  if (object < 0) {
    BYTE request[3 + PML_MAX_OBJECT_ID];
    const size_t n = BuildRequest(PML_ENABLE_TRAP_REQUEST, id, idLength, request);
    std::vector<BYTE> wire(PML_VALUE_ROOM);
    BYTE wireType = 0;
    const LONG got = iWriteAndReadValue(port, request, WORD(n), PML_VALUE_ROOM, wire.data(), &wireType);
    if (got < 0) return got;
    // refCount starts at 0 and rises only when the client's entry is in its list, so a failure in
    // between leaves a row that can be reused.
    PMLObject entry{};
    std::memcpy(entry.id, id, idLength);
    entry.idLength = idLength;
    entry.hash = bHashObjName(id, idLength);
    entry.bPMLType = wireType;
    entry.wValueLen = WORD(got);
    if (!(entry.hObjValue = CopyToBlock(wire.data(), size_t(got)))) return PML_OUT_OF_MEMORY;
    int free = -1;
    // A row without clients is taken first. The lock ends with the if statement, so the array can
    // be resized below.
    if (Locked<PMLObject> objects(p->hTrapEnabledArray); objects)
      for (int i = 0; i < p->objectCount; ++i)
        if (objects[i].refCount == 0) {
          free = i;
          break;
        }
    if (free < 0) {
      const DWORD size = (p->objectCount + 1u) * sizeof(PMLObject);
      const DWORD table = p->hTrapEnabledArray ? ReAllocBlock(p->hTrapEnabledArray, size) : AllocBlock(size);
      if (!table) {
        FreeBlock(entry.hObjValue);
        return PML_OUT_OF_MEMORY;
      }
      p->hTrapEnabledArray = table;
      free = p->objectCount++;
    }
    Locked<PMLObject> objects(p->hTrapEnabledArray);
    if (!objects) {
      FreeBlock(entry.hObjValue);
      return PML_OUT_OF_MEMORY;
    }
    // A reused row can still own a value block, as iRemoveNotify returns early when the link is
    // lost.
    FreeBlock(objects[free].hObjValue);
    objects[free] = entry;
    object = free;
  }
  Clients t;
  if (!t || EmptyClientPort(t[slot])) return PML_LINK_LOST;
  PMLClient& c = t[slot];
  {
    Entries e(c);
    // Counting a repeated enable would leave refCount above the number of clients, and the trap
    // would stay enabled after the last one leaves.
    if (e.Find(WORD(object)) >= 0) return PML_SUCCESS;  // the earlier tag stays
  }
  const DWORD size = (c.notifyCount + 1u) * sizeof(PMLNotify);
  const DWORD list = c.hNotify ? ReAllocBlock(c.hNotify, size) : AllocBlock(size);
  if (!list) return PML_OUT_OF_MEMORY;
  c.hNotify = list;
  {
    Locked<PMLNotify> l(list);
    if (!l) return PML_OUT_OF_MEMORY;
    l[c.notifyCount] = PMLNotify{tag, WORD(object), 0};
  }
  // Raised only after the entry is filled in, so a failed lock leaves the list's count as it was.
  ++c.notifyCount;
  Locked<PMLObject> objects(p->hTrapEnabledArray);
  if (objects) ++objects[object].refCount;
  return PML_SUCCESS;
}

LONG WINAPI PMLDisableNotification(WORD client, const BYTE* id, WORD idLength) {
  if (client == 0 || InvalidClient(WORD(client - 1)) || BadId(id, idLength)) return PML_BAD_ARGUMENT;
  const int slot = SlotOf(client);
  if (slot < 0) return PML_BAD_ARGUMENT;
  BYTE port = 0;
  int entry = -1;
  {
    Clients t;
    if (!t) return PML_BAD_ARGUMENT;
    port = BYTE(t[slot].port - 1);
    if (!t[slot].notifyCount || !pPortsArray[port].hTrapEnabledArray) return PML_SUCCESS;
    BYTE copy[PML_MAX_OBJECT_ID];
    std::memcpy(copy, id, idLength);
    const int object = iLocateObject(copy, idLength, port);
    if (object < 0) return PML_SUCCESS;
    entry = Entries(t[slot]).Find(WORD(object));
  }
  if (entry < 0) return PML_SUCCESS;
  // Called with the table unlocked, since the removal takes its own locks and may wait for the
  // printer.
  return iRemoveNotify(WORD(slot), WORD(entry), TRUE);
}

// Hands over one trapped value per call, the first marked entry in list order, so a client with
// several waiting calls again until it gets PML_NOTHING.
LONG WINAPI PMLReadTrap(WORD client, WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) {
  const int slot = SlotOf(client);
  if (slot < 0 || !tag || !value || !length || !type) {
    if (wDbWin & DBG_ERROR) DebugMsg("PMLReadTrap: improper arguments");
    return PML_BAD_ARGUMENT;
  }
  Clients t;
  if (!t) return PML_BAD_ARGUMENT;
  PMLClient& c = t[slot];
  if (!c.notifyCount || !c.hNotify) return PML_NO_WINDOW;
  if (c.wNumFired == 0) return PML_NOTHING;
  Locked<PMLNotify> list(c.hNotify);
  if (!list) return PML_FAILED;
  int entry = -1;
  for (WORD i = 0; i < c.notifyCount; ++i)
    if (list[i].fired) {
      entry = i;
      break;
    }
  if (entry < 0) {
    c.wNumFired = 0;
    return PML_NOTHING;
  }
  const PMLPort& p = pPortsArray[c.port - 1];
  Locked<PMLObject> objects(p.hTrapEnabledArray);
  if (!objects || list[entry].object >= p.objectCount) return PML_FAILED;
  const PMLObject& o = objects[list[entry].object];
  *tag = list[entry].tag;
  *type = o.bPMLType;
  LONG handed = 0;
  if (o.wValueLen) {
    Locked<BYTE> stored(o.hObjValue);
    if (!stored) return PML_FAILED;
    handed = iPutClientsValue(o.bPMLType, stored.get(), o.wValueLen, value, size);
  } else {
    handed = iPutClientsValue(o.bPMLType, nullptr, 0, value, size);
  }
  // A failed conversion leaves the mark in place, so the client can call again, say with a larger
  // buffer.
  if (handed < 0) return handed;
  *length = WORD(handed);
  list[entry].fired = 0;
  --c.wNumFired;
  return PML_SUCCESS;
}

// Lays out the same bytes as the request of PMLSetObjectValue, but needs no client and refuses an
// empty value.
LONG WINAPI PMLMakeSetXferSyntax(BYTE* out, int* length, const BYTE* id, WORD idLength, const BYTE* value, BYTE type,
                                 int valueLength) {
  if (!out || !length || !id || !value) return PML_BAD_ARGUMENT;
  if (*length <= 0 || idLength < 1 || idLength > PML_MAX_OBJECT_ID || valueLength <= 0) return PML_BAD_ARGUMENT;
  if (valueLength > PML_MAX_ITEM_DATA) return PML_BAD_ARGUMENT;
  // Room is checked against the unconverted length: an id of 4 and a value of 10 need 19 bytes,
  // though length may come back smaller after the conversion.
  if (*length < idLength + valueLength + 5) return PML_BUFFER_TOO_SMALL;
  const size_t n = BuildRequest(PML_SET_REQUEST, id, idLength, out);
  const LONG converted = iGetClientsValue(type, value, valueLength, out + n + 2, valueLength);
  if (converted < 0) return converted;
  MakePMLHeader(type, WORD(converted), out + n);
  *length = int(idLength + converted + 5);
  return PML_SUCCESS;
}

// The size must be at least 1 to hold the terminator; the result code itself is not looked at.
LONG WINAPI PMLGetErrorDetails(LONG, char* text, int size) {
  if (!text || size <= 0) return 0;
  // The module carries no texts for its codes.
  text[0] = '\0';
  return 0;
}
