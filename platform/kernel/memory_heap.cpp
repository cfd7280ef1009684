// Heaps: each one a set of blocks it owns, so HeapDestroy can free them all
// and a pointer or handle the heap never gave out is refused, not followed.
// Heap handles are table values above the kernel handles' range.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <nt/memory.h>
#include <plat/handles.h>

#include "block_table.h"
#include "heap_probe.h"

namespace {

constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;
constexpr SIZE_T kPage = 4096;

class Heap {
 public:
  explicit Heap(SIZE_T maximum) : maximum_(maximum) {}
  ~Heap() {
    blocks_.ForEach([](const void* p) { std::free(const_cast<void*>(p)); });
  }

  void* Alloc(SIZE_T bytes, bool zero) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!Fits(bytes)) return nullptr;
    void* p = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p) return nullptr;
    if (!blocks_.Insert(p, bytes, bytes)) {
      std::free(p);
      return nullptr;
    }
    used_ += bytes;
    return p;
  }

  // Null with the error when the heap does not hold mem or memory runs out.
  void* ReAlloc(void* mem, SIZE_T bytes, bool zero, bool inPlaceOnly, DWORD* error) {
    std::lock_guard<std::mutex> lock(mu_);
    plat::memory::BlockTable::Entry* it = blocks_.Find(mem);
    if (!it) {
      *error = ERROR_INVALID_HANDLE;
      return nullptr;
    }
    plat::memory::BlockTable::Entry& b = *it;
    *error = ERROR_NOT_ENOUGH_MEMORY;
    if (bytes > kMaxBlock || (bytes > b.size && !Fits(bytes - b.size))) return nullptr;
    if (bytes <= b.capacity) {
      if (zero && bytes > b.size) std::memset(static_cast<char*>(mem) + b.size, 0, bytes - b.size);
      used_ = used_ - b.size + bytes;
      b.size = bytes;
      return mem;
    }
    if (inPlaceOnly) return nullptr;
    void* p = std::malloc(bytes);
    if (!p) return nullptr;
    std::memcpy(p, mem, b.size);
    if (zero) std::memset(static_cast<char*>(p) + b.size, 0, bytes - b.size);
    const SIZE_T oldSize = b.size;
    blocks_.Erase(it);
    if (!blocks_.Insert(p, bytes, bytes)) {
      // The table only shrank, so the old block's entry fits again.
      blocks_.Insert(mem, oldSize, oldSize);
      std::free(p);
      return nullptr;
    }
    used_ = used_ - oldSize + bytes;
    std::free(mem);
    return p;
  }

  bool Free(void* mem) {
    std::lock_guard<std::mutex> lock(mu_);
    plat::memory::BlockTable::Entry* it = blocks_.Find(mem);
    if (!it) return false;
    used_ -= it->size;
    blocks_.Erase(it);
    std::free(mem);
    return true;
  }

  SIZE_T Size(const void* mem) {
    std::lock_guard<std::mutex> lock(mu_);
    const plat::memory::BlockTable::Entry* it = blocks_.Find(mem);
    return it ? it->size : SIZE_T(-1);
  }

 private:
  bool Fits(SIZE_T more) const { return more <= kMaxBlock && (!maximum_ || used_ + more <= maximum_); }

  std::mutex mu_;
  const SIZE_T maximum_;  // 0: grows as needed
  SIZE_T used_ = 0;
  plat::memory::BlockTable blocks_;
};

plat::HandleTable<Heap>& Heaps() {
  static auto* table = new plat::HandleTable<Heap>(0x01000000, 0x10, 0x01FFFFF0);
  return *table;
}

// The process heap is never destroyed, so its calls skip the table and the
// reference count: they are most of the heap calls a page makes.
struct ProcessHeapEntry {
  Heap* heap;
  uint32_t value;
};
const ProcessHeapEntry& TheProcessHeap() {
  static const ProcessHeapEntry entry = [] {
    auto heap = std::make_shared<Heap>(0);
    Heap* raw = heap.get();
    const uint32_t value = Heaps().Add(std::move(heap));
    return ProcessHeapEntry{value ? raw : nullptr, value};
  }();
  return entry;
}

uint32_t ProcessHeapValue() { return TheProcessHeap().value; }

// The heap of a handle, null with the error when there is none; any other
// than the process heap is kept alive in *hold for the call.
Heap* Find(HANDLE heap, std::shared_ptr<Heap>* hold) {
  const uintptr_t v = uintptr_t(heap);
  const ProcessHeapEntry& process = TheProcessHeap();
  if (process.value && v == process.value) return process.heap;
  *hold = v <= 0xFFFFFFFFu ? Heaps().Get(uint32_t(v)) : nullptr;
  if (!*hold) SetLastError(ERROR_INVALID_HANDLE);
  return hold->get();
}

}  // namespace

bool plat::memory::ProcessHeapHolds(const void* p, size_t bytes) {
  Heap* h = TheProcessHeap().heap;
  SIZE_T size = h ? h->Size(p) : SIZE_T(-1);
  return size != SIZE_T(-1) && bytes <= size;
}

HANDLE WINAPI GetProcessHeap(void) { return UlongToHandle(ProcessHeapValue()); }

HANDLE WINAPI HeapCreate(DWORD, SIZE_T initialSize, SIZE_T maximumSize) {
  if (maximumSize && initialSize > maximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZE_T maximum = maximumSize ? (maximumSize + kPage - 1) / kPage * kPage : 0;
  uint32_t v = Heaps().Add(std::make_shared<Heap>(maximum));
  if (!v) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return UlongToHandle(v);
}

BOOL WINAPI HeapDestroy(HANDLE heap) {
  const uintptr_t v = uintptr_t(heap);
  if (v == ProcessHeapValue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The heap frees its blocks once no call in flight still holds it.
  if (v > 0xFFFFFFFFu || !Heaps().Remove(uint32_t(v))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  std::shared_ptr<Heap> hold;
  Heap* h = Find(heap, &hold);
  if (!h) return nullptr;
  void* p = h->Alloc(bytes, flags & HEAP_ZERO_MEMORY);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes) {
  std::shared_ptr<Heap> hold;
  Heap* h = Find(heap, &hold);
  if (!h) return nullptr;
  DWORD error = 0;
  void* p = h->ReAlloc(mem, bytes, flags & HEAP_ZERO_MEMORY, flags & HEAP_REALLOC_IN_PLACE_ONLY, &error);
  if (!p) SetLastError(error);
  return p;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID mem) {
  std::shared_ptr<Heap> hold;
  Heap* h = Find(heap, &hold);
  if (!h) return FALSE;
  if (!mem) return TRUE;
  if (!h->Free(mem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD, LPCVOID mem) {
  std::shared_ptr<Heap> hold;
  Heap* h = Find(heap, &hold);
  if (!h) return SIZE_T(-1);
  SIZE_T n = h->Size(mem);
  if (n == SIZE_T(-1)) SetLastError(ERROR_INVALID_HANDLE);
  return n;
}
