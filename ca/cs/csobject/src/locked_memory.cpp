// Spare record memory, kept per thread: no lock, and a record freed on
// another thread than it was made on simply joins that thread's spares.
#include "locked_memory.h"

#include <cstring>

#include "spare_shelves.h"

namespace {

// Records come in a few sizes (list nodes, blocks, pools). 64 of a size are
// enough for the records in flight around a drawing call; a pool of
// thousands of blocks released at once gives the rest back to the heap.
using RecordShelves = SpareShelves<4, 64>;

thread_local RecordShelves tRecords;

// A spare keeps its memory object in its last 16 bytes (the link, then the
// object), so the start keeps what the record left there: a block object's
// dead marker. The shelf sees only those 16 bytes; the rest is poisoned here.
constexpr ULONG kSpare = 2 * sizeof(void*);

uint64_t Key(ULONG size, CSMemOSAlign align) { return uint64_t(align) << 32 | size; }

void Release(CSMemObject* mem) {
  CSUnlockMemory(mem);
  CSDisposeMemory(mem);
}

CSMemObject* MemOf(const void* spare) {
  CSMemObject* mem;
  std::memcpy(&mem, static_cast<const unsigned char*>(spare) + sizeof(void*), sizeof mem);
  return mem;
}

// Gives the thread's spares back to the heap when it ends.
thread_local ShelvesOwner tRecordsOwner{[] { tRecords.Close([](uint64_t, void* spare) { Release(MemOf(spare)); }); }};

}  // namespace

unsigned char* NewLockedMemory(ULONG size, CSMemOSAlign align, CSMemObject** mem) {
  *mem = nullptr;
  if (size >= 2 * kSpare) {
    if (void* spare = tRecords.Take(Key(size, align), sizeof(void*))) {
      *mem = MemOf(spare);
      auto* data = static_cast<unsigned char*>(spare) - (size - kSpare);
      CS_SPARE_UNPOISON(data, size - kSpare);
      return data;
    }
  }
  CSMemObject* obj = nullptr;
  unsigned char* data = nullptr;
  if (CSAllocMemory(size, align, &obj, nullptr) != 0 || CSLockMemory(obj, &data) != 0) {
    if (obj) CSDisposeMemory(obj);
    return nullptr;
  }
  *mem = obj;
  return data;
}

void FreeLockedMemory(CSMemObject* mem, unsigned char* data, ULONG size, CSMemOSAlign align) {
  if (!mem) return;
  // Records of 32 bytes and more: a spare leaves the first 16 alone.
  if (data && size >= 2 * kSpare) {
    tRecords.OwnBy(tRecordsOwner);
    unsigned char* spare = data + size - kSpare;
    std::memcpy(spare + sizeof(void*), &mem, sizeof mem);
    if (tRecords.Put(Key(size, align), spare, sizeof(void*))) {
      CS_SPARE_POISON(data, size - kSpare);
      return;
    }
  }
  Release(mem);
}
