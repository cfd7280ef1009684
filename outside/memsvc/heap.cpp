// First-fit chunks, merged with free neighbours as the search walks over
// them; a block keeps its handle entry for life, so a move changes only the
// entry's offset.
#include "heap.h"

#include <algorithm>
#include <cstring>

namespace memsvc {
namespace {

constexpr uint32_t kMagic = 0x4156534D;  // "MSVA"
// Low enough that adding the chunk header and rounding up cannot wrap past 32 bits.
constexpr uint32_t kMaxRequest = 0xFFFFFF00u;

constexpr uint32_t AlignUp(uint32_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }
// A request for 100 bytes needs 16 + 112 = 128. A request for none still gets 16 data bytes, so
// its chunk is 32.
constexpr uint32_t ChunkFor(uint32_t size) { return kChunkHeader + AlignUp(std::max<uint32_t>(size, 1)); }

}  // namespace

bool Heap::Format() {
  if (size_ < 4096) return false;
  AreaHeader* h = header();
  const uint32_t end = size_ & ~(kAlign - 1);
  // One entry per 256 bytes of area, capped at 0xFFFF because a handle keeps index + 1 in its low
  // 16 bits.
  h->handleCount = std::clamp<uint32_t>(size_ / 256, 16, 0xFFFF);
  h->handleTable = AlignUp(sizeof(AreaHeader));
  h->heap = AlignUp(h->handleTable + h->handleCount * uint32_t(sizeof(HandleEntry)));
  if (h->heap + 2 * kChunkHeader > end) return false;
  h->size = end;
  h->nextHandle = 0;
  Chunk* c = ChunkAt(h->heap);
  c->size = end - h->heap;
  c->owner = 0;
  // Written last, so Formatted does not accept an area whose layout was refused above.
  h->magic = kMagic;
  return true;
}

bool Heap::Formatted() const { return header()->magic == kMagic && header()->size <= size_; }

// A handle is the generation in the high half and index + 1 in the low half. Freeing a block
// changes its entry's generation, so an old handle finds no entry even after the slot is used
// again.
HandleEntry* Heap::Entry(uint32_t handle) const {
  const AreaHeader* h = header();
  const uint32_t index = (handle & 0xFFFF) - 1;
  if ((handle & 0xFFFF) == 0 || index >= h->handleCount) return nullptr;
  auto* e = reinterpret_cast<HandleEntry*>(base_ + h->handleTable) + index;
  if (e->offset == 0 || e->generation != (handle >> 16)) return nullptr;
  return e;
}

uint32_t Heap::Carve(uint32_t size, uint32_t owner) {
  const uint32_t need = ChunkFor(size);
  const uint32_t end = header()->size;
  for (uint32_t at = header()->heap; at + kChunkHeader <= end;) {
    Chunk* c = ChunkAt(at);
    if (c->size < kChunkHeader || c->size > end - at) return 0;  // damaged: never walk past it
    if (c->owner == 0) {
      // Merge the free chunks that follow.
      while (at + c->size + kChunkHeader <= end) {
        Chunk* next = ChunkAt(at + c->size);
        // A neighbour's size is checked before it is added, so a damaged one ends the merge
        // instead of stretching this chunk past the area.
        if (next->owner != 0 || next->size < kChunkHeader || next->size > end - at - c->size) break;
        c->size += next->size;
      }
      if (c->size >= need) {
        // Splits only if the rest can hold a header and 16 data bytes. A smaller rest stays with
        // the block.
        if (c->size - need >= 2 * kChunkHeader) {
          Chunk* rest = ChunkAt(at + need);
          rest->size = c->size - need;
          rest->owner = 0;
          c->size = need;
        }
        c->owner = owner;
        // Clears the requested bytes, not the rounding after them. ReAlloc clears those if the
        // block grows.
        std::memset(base_ + at + kChunkHeader, 0, size);
        return at + kChunkHeader;
      }
    }
    at += c->size;
  }
  return 0;
}

void Heap::Release(uint32_t chunkOffset) { ChunkAt(chunkOffset)->owner = 0; }

uint32_t Heap::Alloc(uint32_t size) {
  if (size > kMaxRequest) return 0;
  AreaHeader* h = header();
  auto* table = reinterpret_cast<HandleEntry*>(base_ + h->handleTable);
  for (uint32_t n = 0; n < h->handleCount; ++n) {
    // The search starts after the entry handed out last, so a freed entry is not reused at once.
    const uint32_t index = (h->nextHandle + n) % h->handleCount;
    HandleEntry* e = table + index;
    if (e->offset != 0) continue;
    const uint32_t data = Carve(size, index + 1);
    // Nothing in the entry has changed yet, so a failed request leaves it free.
    if (!data) return 0;
    // Zeroed storage starts at generation 0. The first handle of a new area is therefore
    // 0x00010001.
    if (e->generation == 0) e->generation = 1;
    e->offset = data;
    e->size = size;
    e->locks = 0;
    h->nextHandle = (index + 1) % h->handleCount;
    return (uint32_t(e->generation) << 16) | (index + 1);
  }
  return 0;
}

uint32_t Heap::ReAlloc(uint32_t handle, uint32_t size) {
  HandleEntry* e = Entry(handle);
  if (!e || size > kMaxRequest) return 0;
  const uint32_t at = e->offset - kChunkHeader;
  Chunk* c = ChunkAt(at);
  const uint32_t end = header()->size;
  const uint32_t need = ChunkFor(size);
  // Grow in place over free neighbours when they give enough room.
  uint32_t reach = c->size;
  // Only measures here; no chunk is altered until the room is known to be enough.
  while (reach < need && at + reach + kChunkHeader <= end) {
    Chunk* next = ChunkAt(at + reach);
    if (next->owner != 0 || next->size < kChunkHeader || next->size > end - at - reach) break;
    reach += next->size;
  }
  if (reach >= need) {
    // A block that already fits keeps its whole chunk, so shrinking gives no space back to the
    // heap.
    if (reach > c->size) {
      c->size = reach;
      if (c->size - need >= 2 * kChunkHeader) {
        Chunk* rest = ChunkAt(at + need);
        rest->size = c->size - need;
        rest->owner = 0;
        c->size = need;
      }
    }
    // The gained bytes may hold old data or the header of a chunk just taken in.
    if (size > e->size) std::memset(base_ + e->offset + e->size, 0, size - e->size);
    e->size = size;
    return handle;
  }
  // A locked block may grow in place but not move, since callers hold its address.
  if (e->locks) return 0;
  const uint32_t owner = c->owner;
  // The old chunk is still owned here, so both copies must fit at once. If they do not, the block
  // and its handle stay as they were.
  const uint32_t data = Carve(size, owner);
  if (!data) return 0;
  std::memcpy(base_ + data, base_ + e->offset, std::min(e->size, size));
  Release(at);
  e->offset = data;
  e->size = size;
  return handle;
}

bool Heap::Free(uint32_t handle) {
  HandleEntry* e = Entry(handle);
  if (!e || e->locks) return false;
  // The chunk is only marked free; a later Carve or ReAlloc joins it to its neighbours.
  Release(e->offset - kChunkHeader);
  e->offset = 0;
  e->size = 0;
  // Runs from 1 to 0x7FFF and back to 1, never 0, so no valid handle is 0.
  e->generation = uint16_t(e->generation >= 0x7FFF ? 1 : e->generation + 1);
  return true;
}

void* Heap::Lock(uint32_t handle) {
  HandleEntry* e = Entry(handle);
  // One more lock would wrap the count to 0 and let Free or ReAlloc take the block from under its
  // holders.
  if (!e || e->locks == UINT32_MAX) return nullptr;
  ++e->locks;
  return base_ + e->offset;
}

bool Heap::Unlock(uint32_t handle) {
  HandleEntry* e = Entry(handle);
  if (!e) return false;
  // An extra unlock leaves the count at 0 and still succeeds.
  if (e->locks) --e->locks;
  return true;
}

bool Heap::UnlockAll(uint32_t handle) {
  HandleEntry* e = Entry(handle);
  if (!e) return false;
  e->locks = 0;
  return true;
}

uint32_t Heap::Size(uint32_t handle) const {
  const HandleEntry* e = Entry(handle);
  return e ? e->size : 0;
}

uint32_t Heap::Locks(uint32_t handle) const {
  const HandleEntry* e = Entry(handle);
  return e ? e->locks : 0;
}

NamedEntry* Heap::Named(const char* name, bool make) {
  if (!name || !*name || std::strlen(name) >= kNameSize) return nullptr;
  NamedEntry* free = nullptr;
  for (NamedEntry& n : header()->named) {
    if (n.name[0] && std::strncmp(n.name, name, kNameSize) == 0) return &n;
    // Only the first free slot is noted and the scan goes on, because the name may stand in a
    // later entry.
    if (!n.name[0] && !free) free = &n;
  }
  if (!make || !free) return nullptr;
  std::memset(free, 0, sizeof *free);
  std::strncpy(free->name, name, kNameSize - 1);
  return free;
}

uint32_t Heap::LargestFree() const {
  uint32_t best = 0, run = 0;
  const uint32_t end = header()->size;
  for (uint32_t at = header()->heap; at + kChunkHeader <= end;) {
    const Chunk* c = ChunkAt(at);
    if (c->size < kChunkHeader || c->size > end - at) break;
    // Adjoining free chunks count as one, as Carve would merge them: 64 next to 96 gives 160, less
    // one header 144 usable bytes.
    run = c->owner ? 0 : run + c->size;
    if (run > kChunkHeader) best = std::max(best, run - kChunkHeader);
    at += c->size;
  }
  return best;
}

}  // namespace memsvc
