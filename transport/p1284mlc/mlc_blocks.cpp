// Blocks of the port areas, and the channel and socket tables in them.
#include <cstring>
#include <string>

#include <memsvc/memsvc.h>
#include <p1284mlc/mlc_codes.h>
#include <transport/dbmsg.h>

#include "mlc_internal.h"

namespace mlc {
namespace {

// Turns block handles in a port's shared area into pointers, and finds channel and socket records
// through them. Each slot of the channel table holds a 32-bit block handle, 0 when free, so a
// channel is reached by locking the table, reading the handle and locking that record. The lock
// functions for channels and sockets hold the port lock during the lookup only; the pointer they
// return stays locked until the matching unlock.
constexpr DWORD kPortAreaMax = 0xA0000;
constexpr DWORD kPortAreaSecond = 0xF10000;
// A queue longer than the port area could hold is a damaged queue.
constexpr int kMaxQueued = 4096;

DWORD Area(BYTE port) { return port < kPorts ? PortMapMemInfo[port] : 0; }

// Lets the free and unlock functions log and do nothing for a null block or an unopened area.
// Unlike allocating and locking, they do not open the area on demand.
bool Missing(const char* what, BYTE port, DWORD block) {
  if (block && Area(port)) return false;
  if (wDbWin & DBG_ERROR) DebugMsg("!   %s: null block %lu or area of port %u\n", what, block, port);
  return true;
}

// Copies bytes instead of casting, so the offset need not be aligned.
uint32_t Word32(const void* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + at, sizeof v);
  return v;
}

}  // namespace

// Opens the area on first need and returns the same handle afterwards. 0 means a bad port or a
// failure, and after a failure the next call tries again.
DWORD CreateMLCMapMemArea(BYTE port) {
  if (port >= kPorts) return 0;
  if (!PortMapMemInfo[port]) {
    // The newline is part of the name; processes have to use the identical string to reach the
    // same area.
    const std::string name = std::string("p1284mlc_SHARED_PORT_") + MlcPorts[port] + "\n";
    DWORD created = 0;
    PortMapMemInfo[port] = memCreateSharedArea(kPortAreaMax, name.c_str(), kPortAreaSecond, &created);
    if (!PortMapMemInfo[port] && (wDbWin & DBG_ERROR))
      DebugMsg("!   CreateMLCMapMemArea: port %u area not opened\n", port);
  }
  return PortMapMemInfo[port];
}

DWORD AllocMLCCheck(BYTE port, DWORD size) {
  const DWORD area = CreateMLCMapMemArea(port);
  return area ? memAllocBlock(area, size) : 0;
}

DWORD ReAllocMLCCheck(BYTE port, DWORD block, DWORD size) {
  const DWORD area = CreateMLCMapMemArea(port);
  return area && block ? memReAllocBlock(area, block, size) : 0;
}

// Gives null for block 0, so a result of SlotBlock can be passed straight in.
void* LockMLCCheck(BYTE port, DWORD block) {
  if (!block) return nullptr;
  const DWORD area = CreateMLCMapMemArea(port);
  return area ? memLockBlock(area, block) : nullptr;
}

void FreeMLCCheck(BYTE port, DWORD block) {
  if (!Missing("FreeMLCCheck", port, block)) memFreeBlock(Area(port), block);
}

void UnlockMLCCheck(BYTE port, DWORD block) {
  if (!Missing("UnlockMLCCheck", port, block)) memUnlockBlock(Area(port), block);
}

void UnlockAllMLCCheck(BYTE port, DWORD block) {
  if (!Missing("UnlockAllMLCCheck", port, block)) memUnlockAllBlock(Area(port), block);
}

// Takes no port lock itself, so the caller must hold it. Handles are 4 bytes each: slot 3 is read
// at byte 12. The result is 0 for a free slot, a slot past the table or a table that cannot be
// locked.
DWORD SlotBlock(BYTE port, BYTE slot) {
  const PerPortInfo& p = pPerPortInfo[port];
  if (!p.hChanPtrArray || slot >= p.bChannelsAllocated) return 0;
  const void* array = LockMLCCheck(port, p.hChanPtrArray);
  if (!array) return 0;
  const DWORD block = Word32(array, size_t(slot) * 4);
  UnlockMLCCheck(port, p.hChanPtrArray);
  return block;
}

// The type is the first byte of both kinds of record. 0 is no channel type, so it also answers for
// a free slot or a failed lock.
BYTE GetTypeIdx(BYTE port, BYTE slot) {
  if (!ObtainPPI(port)) return 0;
  BYTE type = 0;
  const DWORD block = SlotBlock(port, slot);
  if (const auto* record = static_cast<const uint8_t*>(LockMLCCheck(port, block))) {
    type = record[0];
    UnlockMLCCheck(port, block);
  }
  ReleasePPI(port);
  return type;
}

void* LockChannelIdx(BYTE port, BYTE slot) {
  if (!ObtainPPI(port)) return nullptr;
  void* record = LockMLCCheck(port, SlotBlock(port, slot));
  ReleasePPI(port);
  return record;
}

// Finds the block through the slot again, so it must be called while the slot still holds the
// record that was locked.
void UnlockChannelIdx(BYTE port, BYTE slot) {
  if (!ObtainPPI(port)) return;
  if (const DWORD block = SlotBlock(port, slot)) UnlockMLCCheck(port, block);
  ReleasePPI(port);
}

BOOL ValidChannelIdx(BYTE port, BYTE slot) {
  if (!ObtainPPI(port)) return FALSE;
  const BOOL valid = SlotBlock(port, slot) != 0;
  ReleasePPI(port);
  return valid;
}

// Releases the locks on a record and on the buffers and queue hanging from it. Those come first
// because their handles are read from the record; the last unlock also drops the lock taken here
// for reading.
void UnlockAllLocksChannelIdx(BYTE port, BYTE slot) {
  if (!ObtainPPI(port)) return;
  const DWORD block = SlotBlock(port, slot);
  if (const auto* record = static_cast<const uint8_t*>(LockMLCCheck(port, block))) {
    if (record[0] == MLC_STREAM_CHANNEL) {
      const auto* s = reinterpret_cast<const StreamChannel*>(record);
      if (s->hRingBuffer) UnlockAllMLCCheck(port, s->hRingBuffer);
    } else if (record[0] == MLC_MESSAGE_CHANNEL) {
      const auto* m = reinterpret_cast<const MessageChannel*>(record);
      for (DWORD buffer : m->hBuffer)
        if (buffer) UnlockAllMLCCheck(port, buffer);
      DWORD queued = m->hQueueHead;
      for (int n = 0; queued && n < kMaxQueued; ++n) {
        const void* q = LockMLCCheck(port, queued);
        if (!q) break;
        const DWORD next = Word32(q, kQueuedNextAt);
        UnlockAllMLCCheck(port, queued);  // our own lock with the others
        queued = next;
      }
    }
    UnlockAllMLCCheck(port, block);
  }
  ReleasePPI(port);
}

// Locks the whole socket table and returns a pointer into it, so the lock counts against the
// table, not the entry.
SocketInfo* LockSocketIdx(BYTE port, BYTE index) {
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return nullptr;
  SocketInfo* entry = nullptr;
  if (p->hSocketInfoArray && index < p->bSocketInfoCount)
    if (auto* array = static_cast<SocketInfo*>(LockMLCCheck(port, p->hSocketInfoArray))) entry = array + index;
  ReleasePPI(port);
  return entry;
}

void UnlockSocketIdx(BYTE port, BYTE index) {
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return;
  if (p->hSocketInfoArray && index < p->bSocketInfoCount) UnlockMLCCheck(port, p->hSocketInfoArray);
  ReleasePPI(port);
}

// The low seven bits are the slot: on a port with three slots, 0x82 is the last one and 0x83 is
// refused. The link must also be initialised and the slot filled.
BOOL CheckPortAndHsid(BYTE port, BYTE hsid) {
  if (port >= kPorts || !(hsid & 0x80)) return FALSE;
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return FALSE;
  const BYTE slot = BYTE(hsid - 0x80);
  const BOOL ok = p->fMlcInitDone && slot < p->bChannelsAllocated && p->hChanPtrArray && SlotBlock(port, slot) != 0;
  ReleasePPI(port);
  return ok;
}

}  // namespace mlc
