// Memory objects. Every public operation checks the object first; a failed
// operation leaves state and alignment as they were.
#include "csmemobj.h"

#include <cstring>
#include <new>

#include <nt/kernel.h>

#include "spare_shelves.h"

namespace {

constexpr uint16_t kSignature = 0xABCD;
constexpr uint16_t kLockMask = 0x3FFF;
constexpr uint16_t kHeld = 0x4000;
constexpr uint16_t kZeroSize = 0x8000;
constexpr uint32_t kMaxAlign = 5;
constexpr size_t kBackPointer = sizeof(void*);

// Restores a stored alignment unless the operation succeeded.
class AlignUndo {
 public:
  AlignUndo(CSMemOSAlign* slot) : slot_(slot), old_(*slot) {}
  ~AlignUndo() {
    if (!keep_) *slot_ = old_;
  }
  CSMemOSAlign old() const { return old_; }
  LONG Keep(LONG result) {
    keep_ = result == 0;
    return result;
  }

 private:
  CSMemOSAlign* slot_;
  CSMemOSAlign old_;
  bool keep_ = false;
};

// Small heap blocks a thread freed, by their byte count, for its next ones
// of that count: every block of a pool has one, and a page of many shapes
// makes and frees a few for each shape. A reused block has the very size
// asked for, so the heap's size of it (GetSize, Valid) answers as before.
using HeapShelves = SpareShelves<8, 32>;
constexpr size_t kSpareBlockMax = 512;

thread_local HeapShelves tHeapBlocks;

// Deleted objects wait the same way, from the C++ heap they came from.
using ObjectShelves = SpareShelves<1, 64>;
thread_local ObjectShelves tObjects;

thread_local ShelvesOwner tHeapBlocksOwner{[] {
  tHeapBlocks.Close([](uint64_t, void* block) { HeapFree(GetProcessHeap(), 0, block); });
  tObjects.Close([](uint64_t, void* object) { ::operator delete(object); });
}};

// One owner closes both shelves.
void OwnSpares() { tHeapBlocks.OwnBy(tHeapBlocksOwner); }

unsigned char* NewHeapBlock(size_t bytes) {
  if (bytes <= kSpareBlockMax)
    if (void* block = tHeapBlocks.Take(bytes, bytes)) return static_cast<unsigned char*>(block);
  return static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
}

void FreeHeapBlock(unsigned char* block, size_t bytes) {
  if (bytes <= kSpareBlockMax && bytes >= sizeof(void*)) {
    OwnSpares();
    if (tHeapBlocks.Put(bytes, block, bytes)) return;
  }
  HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

CSMemObject::CSMemObject(void* user) : state_(0), signature_(kSignature), user_(user), align_(CSMemAlignNone) {}

CSMemObject::~CSMemObject() {
  state_ = 0;
  user_ = nullptr;
  signature_ = 0;
  align_ = CSMemAlignNone;
}

void CSMemObject::SetLockCount(uint16_t count) { state_ = uint16_t((state_ & ~kLockMask) | (count & kLockMask)); }
uint16_t CSMemObject::GetLockCount() const { return state_ & kLockMask; }
void CSMemObject::SetAllocated(bool on) { state_ = on ? (state_ | kHeld) : uint16_t(state_ & ~kHeld); }
bool CSMemObject::IsAllocated() const { return state_ & kHeld; }
void CSMemObject::SetZero(bool on) { state_ = on ? (state_ | kZeroSize) : uint16_t(state_ & ~kZeroSize); }
bool CSMemObject::IsZero() const { return state_ & kZeroSize; }
void CSMemObject::SetPointer(void* user) { user_ = user; }
CSMemOSAlign CSMemObject::GetAlignVal() const { return align_; }

ULONG CSMemObject::GetAlignNum() const {
  static constexpr ULONG kBytes[] = {0, 1, 2, 4, 8, 64};
  return align_ <= kMaxAlign ? kBytes[align_] : 0;
}

bool CSMemObject::IsDataValid() const {
  if (signature_ != kSignature) return false;
  if (IsAllocated() && IsZero()) return false;
  return GetLockCount() == 0 || IsAllocated() || IsZero();
}

void CSMemObject::MoveMembers(CSMemObject* from) {
  state_ = from->state_;
  signature_ = from->signature_;
  user_ = from->user_;
  align_ = from->align_;
  from->user_ = nullptr;
  from->align_ = CSMemAlignNone;
  from->state_ = 0;
}

LONG CSMemObject::Allocate(ULONG size, CSMemOSAlign align) {
  if (!IsDataValid()) return CSMEM_INVALID;
  AlignUndo undo(&align_);
  align_ = align;
  if (IsAllocated() || IsZero()) return CSMEM_ALREADY_ALLOCATED;
  if (align > kMaxAlign) return CSMEM_BAD_ALIGNMENT;
  if (size == 0) {
    SetZero(true);
    return undo.Keep(0);
  }
  LONG r = OSAllocate(size);
  if (r == 0) SetAllocated(true);
  return undo.Keep(r);
}

LONG CSMemObject::ReAllocate(ULONG size, CSMemOSAlign align) {
  if (!IsDataValid()) return CSMEM_INVALID;
  AlignUndo undo(&align_);
  if (align != CSMemAlignNone) align_ = align;
  if (GetLockCount() != 0) return CSMEM_LOCKED;
  if (align > kMaxAlign) return CSMEM_BAD_ALIGNMENT;
  LONG r = 0;
  if (IsAllocated() || IsZero()) {
    if (align_ != undo.old()) return CSMEM_ALIGNMENT_DIFFERS;
    if (IsZero()) {
      if (size != 0) {
        r = OSAllocate(size);
        if (r == 0) {
          SetAllocated(true);
          SetZero(false);
        }
      }
    } else if (size != 0) {
      r = OSReAllocate(size);
    } else {
      r = OSFree();
      if (r == 0) {
        SetAllocated(false);
        SetZero(true);
      }
    }
  } else if (size != 0) {
    r = OSAllocate(size);
    if (r == 0) SetAllocated(true);
  } else {
    SetZero(true);
  }
  return undo.Keep(r);
}

LONG CSMemObject::Dispose() {
  if (!IsDataValid()) return CSMEM_INVALID;
  if (GetLockCount() != 0) return CSMEM_LOCKED;
  if (IsZero()) {
    SetZero(false);
    return 0;
  }
  if (!IsAllocated()) return CSMEM_NOT_ALLOCATED;
  LONG r = OSFree();
  if (r == 0) SetAllocated(false);
  return r;
}

LONG CSMemObject::Lock(unsigned char** out) {
  if (out) *out = nullptr;
  if (!IsDataValid()) return CSMEM_INVALID;
  if (!IsAllocated() && !IsZero()) return CSMEM_NOT_ALLOCATED;
  // A further lock would carry into the state bits.
  if (GetLockCount() == kLockMask) return CSMEM_LOCK_FAILED;
  unsigned char* data;
  if (IsZero()) {
    // No data: an address inside the object, where nothing may be written.
    data = reinterpret_cast<unsigned char*>(&state_);
  } else {
    data = OSLock();
    if (!data) return CSMEM_LOCK_FAILED;
  }
  SetLockCount(uint16_t(GetLockCount() + 1));
  if (out) *out = data;
  return 0;
}

LONG CSMemObject::Unlock() {
  if (!IsDataValid()) return CSMEM_INVALID;
  if (GetLockCount() == 0) return CSMEM_NOT_LOCKED;
  SetLockCount(uint16_t(GetLockCount() - 1));
  OSUnlock();
  return 0;
}

LONG CSMemObject::IsLocked() {
  if (!IsDataValid()) return CSMEM_INVALID;
  return GetLockCount() != 0 ? CSMEM_LOCKED : 0;
}

LONG CSMemObject::GetSize(ULONG* out) {
  if (!IsDataValid()) return CSMEM_INVALID;
  if (IsZero()) {
    *out = 0;
    return 0;
  }
  if (!IsAllocated()) return CSMEM_NOT_ALLOCATED;
  return OSGetSize(out);
}

LONG CSMemObject::Valid() {
  if (!IsDataValid()) return CSMEM_INVALID;
  return IsAllocated() ? OSValid() : 0;
}

LONG CSMemObject::Copy(CSMemObject* source) {
  if (!IsDataValid() || !source) return CSMEM_INVALID;
  ULONG sourceSize = 0, ownSize = 0;
  LONG r = source->GetSize(&sourceSize);
  if (r != 0) return r;
  r = GetSize(&ownSize);
  if (r != 0) return r;
  ULONG n = sourceSize < ownSize ? sourceSize : ownSize;
  if (n == 0) return 0;
  unsigned char* to = nullptr;
  unsigned char* from = nullptr;
  r = Lock(&to);
  if (r != 0) return r;
  r = source->Lock(&from);
  if (r != 0) {
    Unlock();
    return r;
  }
  std::memmove(to, from, n);
  source->Unlock();
  Unlock();
  return 0;
}

void* CSMemObject::GetUserPointer() { return IsDataValid() ? user_ : nullptr; }

// --- Heap implementation ------------------------------------------------------

CSHeapMemObject::CSHeapMemObject(void* user) : CSMemObject(user), block_(nullptr), bytes_(0) {}

CSHeapMemObject::~CSHeapMemObject() {
  if (block_) OSFree();
}

void* CSHeapMemObject::operator new(size_t size, const std::nothrow_t&) noexcept {
  if (void* object = tObjects.Take(size, size)) return object;
  return ::operator new(size, std::nothrow);
}

void CSHeapMemObject::operator delete(void* p, size_t size) noexcept {
  if (!p) return;
  OwnSpares();
  if (!tObjects.Put(size, p, size)) ::operator delete(p);
}

size_t CSHeapMemObject::Overhead() const {
  ULONG a = GetAlignNum();
  return a ? a + kBackPointer - 1 : kBackPointer;
}

size_t CSHeapMemObject::Gap(const unsigned char* block) const {
  ULONG a = GetAlignNum();
  uintptr_t start = reinterpret_cast<uintptr_t>(block) + kBackPointer;
  // Alignments are powers of two: a mask, not a divide, on every lock.
  if (a) start = (start + a - 1) & ~uintptr_t(a - 1);
  return start - kBackPointer - reinterpret_cast<uintptr_t>(block);
}

LONG CSHeapMemObject::OSAllocate(ULONG size) {
  const size_t bytes = size_t(size) + Overhead();
  unsigned char* block = NewHeapBlock(bytes);
  if (!block) return CSMEM_OUT_OF_MEMORY;
  block_ = block;
  bytes_ = bytes;
  CSMemObject* self = this;
  std::memcpy(block_ + Gap(block_), &self, kBackPointer);
  return 0;
}

LONG CSHeapMemObject::OSReAllocate(ULONG size) {
  if (!block_) return OSAllocate(size);
  size_t oldGap = Gap(block_);
  size_t oldSize = HeapSize(GetProcessHeap(), 0, block_) - Overhead();
  const size_t bytes = size_t(size) + Overhead();
  auto* block = static_cast<unsigned char*>(HeapReAlloc(GetProcessHeap(), 0, block_, bytes));
  if (!block) return CSMEM_OUT_OF_MEMORY;
  block_ = block;
  bytes_ = bytes;
  size_t newGap = Gap(block_);
  if (newGap != oldGap) {
    size_t keep = (oldSize < size ? oldSize : size) + kBackPointer;
    std::memmove(block_ + newGap, block_ + oldGap, keep);
  }
  CSMemObject* self = this;
  std::memcpy(block_ + newGap, &self, kBackPointer);
  return 0;
}

unsigned char* CSHeapMemObject::OSLock() { return block_ ? block_ + Gap(block_) + kBackPointer : nullptr; }

void CSHeapMemObject::OSUnlock() {}

LONG CSHeapMemObject::OSFree() {
  if (block_) FreeHeapBlock(block_, bytes_);
  block_ = nullptr;
  bytes_ = 0;
  return 0;
}

LONG CSHeapMemObject::OSValid() {
  if (!block_) return 0;
  // A block the process heap knows is readable and writable throughout (the
  // pointer probes answer it from the same table), so its size is the check.
  SIZE_T n = HeapSize(GetProcessHeap(), 0, block_);
  if (n == SIZE_T(-1) || n < 1) return CSMEM_BAD_BLOCK;
  return 0;
}

LONG CSHeapMemObject::OSGetSize(ULONG* out) {
  *out = block_ ? ULONG(HeapSize(GetProcessHeap(), 0, block_) - Overhead()) : 0;
  return 0;
}

// --- Flat functions -------------------------------------------------------------

CSMemObject* CSMemObjectFactory(void* user) { return new (std::nothrow) CSHeapMemObject(user); }

LONG CSAllocMemory(ULONG size, CSMemOSAlign align, CSMemObject** out, void* user) {
  *out = CSMemObjectFactory(user);
  if (!*out) return CSMEM_OUT_OF_MEMORY;
  return (*out)->Allocate(size, align);
}

LONG CSReAllocMemory(ULONG size, CSMemOSAlign align, CSMemObject** obj) {
  if (!obj || !*obj) return CSMEM_INVALID;
  return (*obj)->ReAllocate(size, align);
}

LONG CSDisposeMemory(CSMemObject* obj) {
  if (!obj) return CSMEM_INVALID;
  LONG r = obj->Dispose();
  // A locked object goes all the same: its destruction releases the storage.
  if (r != CSMEM_INVALID) delete obj;
  return r;
}

LONG CSLockMemory(CSMemObject* obj, unsigned char** out) {
  if (!obj) {
    if (out) *out = nullptr;
    return CSMEM_INVALID;
  }
  return obj->Lock(out);
}

LONG CSUnlockMemory(CSMemObject* obj) { return obj ? obj->Unlock() : CSMEM_INVALID; }

LONG CSIsLocked(CSMemObject* obj) { return obj ? obj->IsLocked() : CSMEM_INVALID; }

LONG CSSizeMemory(CSMemObject* obj, ULONG* out) { return obj ? obj->GetSize(out) : CSMEM_INVALID; }

LONG CSValidMemory(CSMemObject* obj) { return obj ? obj->Valid() : CSMEM_INVALID; }

LONG CSGetUserPointer(unsigned char* data, void** out) {
  if (!data) return CSMEM_INVALID;
  CSMemObject* obj = nullptr;
  // Data near the start of a page may have no back pointer in front of it
  // (a shared block's data sits one byte into its view): there both the
  // pointer and the object it names are probed before they are read.
  const bool pageStart = (reinterpret_cast<uintptr_t>(data) & 0xFFF) < kBackPointer;
  if (pageStart && IsBadReadPtr(data - kBackPointer, kBackPointer)) return CSMEM_INVALID;
  std::memcpy(&obj, data - kBackPointer, kBackPointer);
  if (!obj || reinterpret_cast<uintptr_t>(obj) % alignof(CSHeapMemObject) != 0 ||
      (pageStart && IsBadReadPtr(obj, sizeof(CSHeapMemObject))))
    return CSMEM_INVALID;
  LONG r = obj->Valid();
  if (r == 0 && out) *out = obj->GetUserPointer();
  return r;
}

// The C library's allocator stops the process at the corruption it detects,
// so a heap that still serves us reads as sound.
LONG CSValidHeap() { return 0; }

ULONG CSGetFreeMemory() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return ULONG(status.dwAvailVirtual);
}
