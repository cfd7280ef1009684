// Spare record memory, kept per thread: no lock, and a record freed on
// another thread than it was made on simply joins that thread's spares.
#include "locked_memory.h"

#include <cstring>

namespace {

// What a spare's own data area holds at its end while it waits; the start
// keeps what the record left there (a block object's dead marker).
struct Spare {
  unsigned char* next;
  CSMemObject* mem;
};

Spare ReadSpare(const unsigned char* data, ULONG size) {
  Spare spare;
  std::memcpy(&spare, data + size - sizeof spare, sizeof spare);
  return spare;
}

void WriteSpare(unsigned char* data, ULONG size, const Spare& spare) {
  std::memcpy(data + size - sizeof spare, &spare, sizeof spare);
}

// Records come in a few sizes (list nodes, blocks, pools); a shelf holds
// spares of one size and alignment, and an empty shelf takes any.
constexpr int kShelves = 4;
// Enough for the records in flight around a drawing call; a pool of
// thousands of blocks released at once gives the rest back to the heap.
constexpr uint32_t kShelfDepth = 64;

struct Shelf {
  ULONG size;
  CSMemOSAlign align;
  uint32_t count;
  unsigned char* top;
};

// Plain data, so it can still be read (as closed) while a thread's
// destructors run after the owner below has gone. Initial-exec: a few bytes
// of the static block, read without a call on every record.
struct Shelves {
  Shelf shelf[kShelves];
  bool owned;   // the owner below exists for this thread
  bool closed;  // and has gone
};

thread_local Shelves tShelves __attribute__((tls_model("initial-exec")));

void Release(CSMemObject* mem) {
  CSUnlockMemory(mem);
  CSDisposeMemory(mem);
}

// Gives the spares back to the heap when the thread ends.
class ShelvesOwner {
 public:
  ShelvesOwner() = default;
  ShelvesOwner(const ShelvesOwner&) = delete;
  ShelvesOwner& operator=(const ShelvesOwner&) = delete;
  ~ShelvesOwner() {
    tShelves.closed = true;
    for (Shelf& s : tShelves.shelf) {
      while (s.top) {
        const Spare spare = ReadSpare(s.top, s.size);
        s.top = spare.next;
        Release(spare.mem);
      }
      s.count = 0;
    }
  }
  void Touch() {}
};

thread_local ShelvesOwner tOwner;

Shelf* Find(Shelves& all, ULONG size, CSMemOSAlign align) {
  for (Shelf& s : all.shelf)
    if (s.count && s.size == size && s.align == align) return &s;
  return nullptr;
}

}  // namespace

unsigned char* NewLockedMemory(ULONG size, CSMemOSAlign align, CSMemObject** mem) {
  *mem = nullptr;
  if (!tShelves.closed) {
    if (Shelf* s = Find(tShelves, size, align)) {
      unsigned char* data = s->top;
      const Spare spare = ReadSpare(data, size);
      s->top = spare.next;
      --s->count;
      *mem = spare.mem;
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
  if (size >= 2 * sizeof(Spare) && data && !tShelves.closed) {
    Shelves& all = tShelves;
    if (!all.owned) {
      tOwner.Touch();
      all.owned = true;
    }
    Shelf* s = Find(all, size, align);
    if (!s)
      for (Shelf& empty : all.shelf)
        if (empty.count == 0) {
          s = &empty;
          break;
        }
    if (s && s->count < kShelfDepth) {
      s->size = size;
      s->align = align;
      WriteSpare(data, size, Spare{s->top, mem});
      s->top = data;
      ++s->count;
      return;
    }
  }
  Release(mem);
}
