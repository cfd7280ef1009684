// Local and global memory: one heap of fixed and moveable blocks.
//
// A fixed block's handle is its address; a registry of live fixed blocks
// lets every call recognise an address it never gave out. Moveable handles
// are table values below 0x10000, which no address on Linux can be, so the
// two kinds never collide. Blocks remember the capacity they were allocated
// with: a block that may not move (fixed, or locked, without GMEM_MOVEABLE)
// can still be resized in place within it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <nt/memory.h>
#include <plat/handles.h>

#include "heap_probe.h"

namespace {

constexpr uintptr_t kMoveableLimit = 0x10000;
// Larger requests fail cleanly instead of reaching the allocator (which,
// under the sanitizers, aborts on absurd sizes).
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;

struct Fixed {
  SIZE_T size;
  SIZE_T capacity;
};

struct Moveable {
  void* data = nullptr;  // null: discarded
  SIZE_T size = 0;
  SIZE_T capacity = 0;
  uint32_t locks = 0;
  bool discardable = false;
};

class GlobalHeap {
 public:
  std::mutex mu;
  plat::HandleTable<Moveable> moveables{4, 4, kMoveableLimit - 4};
  std::unordered_map<const void*, Fixed> fixed;
  std::unordered_map<const void*, uint32_t> owners;  // moveable data -> handle

  static GlobalHeap& Get() {
    static auto* heap = new GlobalHeap;  // outlives every static destructor
    return *heap;
  }
};

bool IsMoveableValue(const void* h) { return uintptr_t(h) < kMoveableLimit; }
uint32_t MoveableValue(const void* h) { return uint32_t(uintptr_t(h)); }

void* Allocate(SIZE_T bytes, bool zero) {
  if (bytes > kMaxBlock) return nullptr;
  const SIZE_T n = bytes ? bytes : 1;  // a zero-sized fixed block still has a unique address
  return zero ? std::calloc(n, 1) : std::malloc(n);
}

// Data of `size` bytes resized to `bytes`, moved into a new allocation; the
// new tail is zeroed on request. Null (old data intact) when out of memory.
void* Move(void* data, SIZE_T size, SIZE_T bytes, bool zero) {
  void* p = Allocate(bytes, false);
  if (!p) return nullptr;
  if (data) std::memcpy(p, data, size < bytes ? size : bytes);
  if (zero && bytes > size) std::memset(static_cast<char*>(p) + size, 0, bytes - size);
  std::free(data);
  return p;
}

template <typename H>
H Fail(DWORD error, H result) {
  SetLastError(error);
  return result;
}

HGLOBAL ReAllocFixed(GlobalHeap& g, HGLOBAL mem, Fixed& blk, SIZE_T bytes, UINT flags) {
  if (flags & GMEM_MODIFY) return mem;
  const bool zero = flags & GMEM_ZEROINIT;
  if (bytes <= blk.capacity) {
    if (zero && bytes > blk.size) std::memset(static_cast<char*>(mem) + blk.size, 0, bytes - blk.size);
    blk.size = bytes;
    return mem;
  }
  if (!(flags & GMEM_MOVEABLE)) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  void* p = Move(mem, blk.size, bytes, zero);
  if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  g.fixed.erase(mem);
  g.fixed.emplace(p, Fixed{bytes, bytes});
  return p;
}

HGLOBAL ReAllocMoveable(GlobalHeap& g, HGLOBAL mem, Moveable& blk, SIZE_T bytes, UINT flags) {
  if (flags & GMEM_MODIFY) {
    blk.discardable = (flags & GMEM_DISCARDABLE) != 0;
    return mem;
  }
  const bool zero = flags & GMEM_ZEROINIT;
  if (bytes == 0 && (flags & GMEM_MOVEABLE)) {  // discard
    if (blk.locks) return Fail(ERROR_INVALID_PARAMETER, HGLOBAL(nullptr));
    if (blk.data) g.owners.erase(blk.data);
    std::free(blk.data);
    blk = Moveable{nullptr, 0, 0, 0, blk.discardable};
    return mem;
  }
  if (!blk.data && bytes == 0) return mem;  // stays discarded
  if (blk.data && bytes <= blk.capacity && (blk.locks || bytes == blk.size)) {
    if (zero && bytes > blk.size) std::memset(static_cast<char*>(blk.data) + blk.size, 0, bytes - blk.size);
    blk.size = bytes;
    return mem;
  }
  if (blk.locks && !(flags & GMEM_MOVEABLE)) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  void* p = Move(blk.data, blk.size, bytes, zero);
  if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  if (blk.data) g.owners.erase(blk.data);
  g.owners.emplace(p, MoveableValue(mem));
  blk.data = p;
  blk.size = blk.capacity = bytes;
  return mem;
}

}  // namespace

bool plat::memory::GlobalHeapHolds(const void* p, size_t bytes) {
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (auto it = g.fixed.find(p); it != g.fixed.end()) return bytes <= it->second.size;
  auto owner = g.owners.find(p);
  if (owner == g.owners.end()) return false;
  auto blk = g.moveables.Get(owner->second);
  return blk && blk->data == p && bytes <= blk->size;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto& g = GlobalHeap::Get();
  const bool zero = flags & GMEM_ZEROINIT;
  if (!(flags & GMEM_MOVEABLE)) {
    void* p = Allocate(bytes, zero);
    if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
    std::lock_guard<std::mutex> lock(g.mu);
    g.fixed.emplace(p, Fixed{bytes, bytes});
    return p;
  }
  auto blk = std::make_shared<Moveable>();
  blk->discardable = (flags & GMEM_DISCARDABLE) != 0;
  if (bytes) {  // a zero-sized moveable block starts discarded
    blk->data = Allocate(bytes, zero);
    if (!blk->data) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
    blk->size = blk->capacity = bytes;
  }
  std::lock_guard<std::mutex> lock(g.mu);
  void* data = blk->data;
  uint32_t v = g.moveables.Add(std::move(blk));
  if (!v) {
    std::free(data);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  }
  if (data) g.owners.emplace(data, v);
  return UlongToHandle(v);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  if (bytes > kMaxBlock) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (IsMoveableValue(mem)) {
    auto blk = g.moveables.Get(MoveableValue(mem));
    if (!blk) return Fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
    return ReAllocMoveable(g, mem, *blk, bytes, flags);
  }
  auto it = g.fixed.find(mem);
  if (it == g.fixed.end()) return Fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
  return ReAllocFixed(g, mem, it->second, bytes, flags);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (IsMoveableValue(mem)) {
    // A locked block is freed too, as on the original.
    auto blk = g.moveables.Remove(MoveableValue(mem));
    if (!blk) return Fail(ERROR_INVALID_HANDLE, mem);
    if (blk->data) g.owners.erase(blk->data);
    std::free(blk->data);
    return nullptr;
  }
  if (!g.fixed.erase(mem)) return Fail(ERROR_INVALID_HANDLE, mem);
  std::free(mem);
  return nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL mem) {
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (IsMoveableValue(mem)) {
    auto blk = g.moveables.Get(MoveableValue(mem));
    if (!blk) return Fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
    if (!blk->data) return Fail(ERROR_DISCARDED, LPVOID(nullptr));
    ++blk->locks;
    return blk->data;
  }
  if (!g.fixed.count(mem)) return Fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  return mem;
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (IsMoveableValue(mem)) {
    auto blk = g.moveables.Get(MoveableValue(mem));
    if (!blk) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!blk->locks) return Fail(ERROR_NOT_LOCKED, FALSE);
    if (--blk->locks) return TRUE;
    return Fail(NO_ERROR, FALSE);
  }
  if (!g.fixed.count(mem)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  return Fail(NO_ERROR, FALSE);  // a fixed block's lock count is always zero
}

SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (IsMoveableValue(mem)) {
    auto blk = g.moveables.Get(MoveableValue(mem));
    if (!blk) return Fail(ERROR_INVALID_HANDLE, SIZE_T(0));
    return blk->size;
  }
  auto it = g.fixed.find(mem);
  if (it == g.fixed.end()) return Fail(ERROR_INVALID_HANDLE, SIZE_T(0));
  return it->second.size;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID data) {
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (g.fixed.count(data)) return const_cast<LPVOID>(data);
  auto it = g.owners.find(data);
  if (it == g.owners.end()) return Fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
  return UlongToHandle(it->second);
}

UINT WINAPI GlobalFlags(HGLOBAL mem) {
  auto& g = GlobalHeap::Get();
  std::lock_guard<std::mutex> lock(g.mu);
  if (IsMoveableValue(mem)) {
    auto blk = g.moveables.Get(MoveableValue(mem));
    if (!blk) return Fail(ERROR_INVALID_HANDLE, UINT(GMEM_INVALID_HANDLE));
    UINT f = blk->locks < GMEM_LOCKCOUNT ? blk->locks : GMEM_LOCKCOUNT;
    if (blk->discardable) f |= GMEM_DISCARDABLE;
    if (!blk->data) f |= GMEM_DISCARDED;
    return f;
  }
  if (!g.fixed.count(mem)) return Fail(ERROR_INVALID_HANDLE, UINT(GMEM_INVALID_HANDLE));
  return 0;
}

// Local memory is the same heap; only the discardable flag is spelt apart.
namespace {
UINT LocalToGlobalFlags(UINT flags) {
  return (flags & ~UINT(LMEM_DISCARDABLE)) | ((flags & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0);
}
}  // namespace

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(LocalToGlobalFlags(flags), bytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
  return GlobalReAlloc(mem, bytes, LocalToGlobalFlags(flags));
}
HLOCAL WINAPI LocalFree(HLOCAL mem) { return GlobalFree(mem); }
LPVOID WINAPI LocalLock(HLOCAL mem) { return GlobalLock(mem); }
BOOL WINAPI LocalUnlock(HLOCAL mem) { return GlobalUnlock(mem); }
SIZE_T WINAPI LocalSize(HLOCAL mem) { return GlobalSize(mem); }
