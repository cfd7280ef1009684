// The exports: this process's table of opened areas, and the area lock
// (a machine-wide mutex per area) around every change of an area.
#include <memsvc/memsvc.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/text.h>

#include "heap.h"

namespace {

// One opening of an area in this process. The handles start null, so an opening that fails halfway
// gives back only what it got.
struct Area {
  HANDLE section = nullptr;
  HANDLE lock = nullptr;
  uint8_t* base = nullptr;
  uint32_t size = 0;
  ~Area() {
    if (base) UnmapViewOfFile(base);
    if (section) CloseHandle(section);
    if (lock) CloseHandle(lock);
  }
};

struct Areas {
  std::mutex mu;
  std::vector<std::shared_ptr<Area>> open;  // area handle = index + 1
};

Areas& Table() {
  static Areas areas;
  return areas;
}

// Hands out a shared reference, so a release on another thread cannot unmap the area while an
// operation still uses it. Handle 0, one past the table and a released slot all give null.
std::shared_ptr<Area> Find(DWORD area) {
  Areas& t = Table();
  std::lock_guard guard(t.mu);
  if (area == 0 || area > t.open.size()) return nullptr;
  return t.open[area - 1];
}

// Holds an area's lock for one operation.
class Locked {
 public:
  explicit Locked(DWORD area) : area_(Find(area)) {
    if (!area_) return;
    const DWORD r = WaitForSingleObject(area_->lock, INFINITE);
    // A holder that died held it only inside one of these short operations.
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  // area_ is destroyed only after this body, so the mutex handle is still open here.
  ~Locked() {
    if (held_) ReleaseMutex(area_->lock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  explicit operator bool() const { return held_; }
  memsvc::Heap heap() const { return memsvc::Heap(area_->base, area_->size); }

 private:
  std::shared_ptr<Area> area_;
  bool held_ = false;
};

// Mutexes and sections share one namespace of object names, so the two kinds need different
// prefixes for the same area name.
std::u16string ObjectName(const char* prefix, const char* name) {
  return plat::ToUtf16(std::string(prefix) + name);
}

}  // namespace

DWORD memCreateSharedArea(DWORD maxSize, const char* name, DWORD, DWORD* created) {
  if (created) *created = 0;
  if (!name || !*name || maxSize == 0) return 0;
  auto area = std::make_shared<Area>();
  // Made unowned and then waited for, because the initial-owner flag is ignored when the mutex
  // already exists. Holding it through Format lets a second opener see only a finished layout.
  area->lock = CreateMutexW(nullptr, FALSE, ObjectName("memsvc_lock_", name).c_str());
  if (!area->lock) return 0;
  const DWORD r = WaitForSingleObject(area->lock, INFINITE);
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return 0;
  bool made = false;
  area->section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, maxSize,
                                     ObjectName("memsvc_area_", name).c_str());
  if (area->section) area->base = static_cast<uint8_t*>(MapViewOfFile(area->section, FILE_MAP_WRITE, 0, 0, 0));
  if (area->base) {
    MEMORY_BASIC_INFORMATION info{};
    // An existing area may have been made with another maxSize, so its size is taken from the
    // mapped view and not from this call.
    const uint32_t mapped = VirtualQuery(area->base, &info, sizeof info) ? uint32_t(info.RegionSize) : maxSize;
    memsvc::Heap existing(area->base, mapped);
    if (existing.Formatted()) {
      area->size = mapped;
    } else {
      // New, or its maker died before the layout was complete.
      area->size = std::min(mapped, maxSize);
      made = memsvc::Heap(area->base, area->size).Format();
      // The view is unmapped first and base then cleared, so the destructor does not unmap it
      // again and the check below returns 0.
      if (!made) area->base = (UnmapViewOfFile(area->base), nullptr);
    }
  }
  ReleaseMutex(area->lock);
  if (!area->base) return 0;
  Areas& t = Table();
  std::lock_guard guard(t.mu);
  // Released slots are used again, so an old handle value can later mean a different area.
  for (size_t i = 0; i < t.open.size(); ++i) {
    if (!t.open[i]) {
      t.open[i] = std::move(area);
      if (created) *created = made;
      return DWORD(i + 1);
    }
  }
  t.open.push_back(std::move(area));
  if (created) *created = made;
  return DWORD(t.open.size());
}

void memReleaseSharedArea(DWORD area) {
  Areas& t = Table();
  // Declared before the guard and so destroyed after it: the unmapping happens outside the table's
  // mutex. The slot stays behind as null, which keeps the other handles' indexes valid.
  std::shared_ptr<Area> gone;
  std::lock_guard guard(t.mu);
  if (area == 0 || area > t.open.size()) return;
  gone = std::move(t.open[area - 1]);
}

DWORD memAllocNamedBlock(DWORD area, DWORD size, const char* name) {
  Locked l(area);
  if (!l) return 0;
  memsvc::Heap heap = l.heap();
  memsvc::NamedEntry* n = heap.Named(name, true);
  if (!n) return 0;
  // Only an entry without a live block gets a new one; an existing block keeps its size whatever
  // size is passed. When Alloc fails, clearing the name gives the entry back.
  if (!heap.Size(n->handle) && !(n->handle = heap.Alloc(size))) {
    n->name[0] = '\0';
    return 0;
  }
  ++n->users;
  return n->handle;
}

DWORD memReAllocNamedBlock(DWORD area, DWORD size, const char* name) {
  Locked l(area);
  if (!l) return 0;
  memsvc::Heap heap = l.heap();
  memsvc::NamedEntry* n = heap.Named(name, false);
  // The entry needs no update, as ReAlloc keeps the handle.
  return n ? heap.ReAlloc(n->handle, size) : 0;
}

void memFreeNamedBlock(DWORD area, const char* name) {
  Locked l(area);
  if (!l) return;
  memsvc::Heap heap = l.heap();
  memsvc::NamedEntry* n = heap.Named(name, false);
  // The zero test keeps the count from wrapping. With two users it drops to 1 and the block stays;
  // with one it reaches 0 and the block goes.
  if (!n || !n->users || --n->users) return;
  // Free refuses a locked block, so locks left over are dropped first.
  heap.UnlockAll(n->handle);
  heap.Free(n->handle);
  n->name[0] = '\0';
  n->handle = 0;
}

void memUnlockNamedBlock(DWORD area, const char* name) {
  Locked l(area);
  if (!l) return;
  memsvc::Heap heap = l.heap();
  if (memsvc::NamedEntry* n = heap.Named(name, false)) heap.Unlock(n->handle);
}

DWORD memAllocBlock(DWORD area, DWORD size) {
  Locked l(area);
  return l ? l.heap().Alloc(size) : 0;
}

DWORD memReAllocBlock(DWORD area, DWORD block, DWORD size) {
  Locked l(area);
  return l ? l.heap().ReAlloc(block, size) : 0;
}

BOOL memFreeBlock(DWORD area, DWORD block) {
  Locked l(area);
  return l && l.heap().Free(block);
}

void* memLockBlock(DWORD area, DWORD block) {
  Locked l(area);
  // The area's mutex is let go on return; from then on the block's own lock count keeps it in
  // place.
  return l ? l.heap().Lock(block) : nullptr;
}

void memUnlockBlock(DWORD area, DWORD block) {
  Locked l(area);
  if (l) l.heap().Unlock(block);
}

void memUnlockAllBlock(DWORD area, DWORD block) {
  Locked l(area);
  if (l) l.heap().UnlockAll(block);
}

DWORD memBlockSize(DWORD area, DWORD block) {
  Locked l(area);
  return l ? l.heap().Size(block) : 0;
}
