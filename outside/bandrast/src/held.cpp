#include "held.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>

#include <nt/file.h>

namespace bandrast {

namespace {

struct Store {
  std::mutex mu;
  uint64_t budget = kDefaultHeldBudget;
  uint64_t owned = 0;  // bytes of every chunk, in use or free
  uint64_t nextKey = 0;
  std::vector<HeldChunk> free;
  std::vector<std::unique_ptr<HeldList>> lists;

  ~Store() {
    for (auto& list : lists)
      for (HeldChunk& c : list->chunks) std::free(c.data);
    for (HeldChunk& c : free) std::free(c.data);
  }

  // A chunk of at least `size` bytes: a free one, else a new one within the
  // budget (free chunks too small go to make room).
  bool Take(uint32_t size, HeldChunk* out) {
    auto fit = std::find_if(free.begin(), free.end(), [&](const HeldChunk& c) { return c.size >= size; });
    if (fit == free.end()) {
      Sweep();
      fit = std::find_if(free.begin(), free.end(), [&](const HeldChunk& c) { return c.size >= size; });
    }
    if (fit != free.end()) {
      *out = *fit;
      out->used = 0;
      free.erase(fit);
      return true;
    }
    const uint32_t bytes = std::max(size, uint32_t(std::min<uint64_t>(kHeldChunkBytes, budget)));
    Trim(bytes);
    if (owned + bytes > budget) return false;
    auto* data = static_cast<uint8_t*>(std::malloc(bytes));
    if (!data) return false;
    owned += bytes;
    *out = HeldChunk{data, bytes, 0};
    return true;
  }
  // Frees free chunks until `room` more bytes fit the budget.
  void Trim(uint64_t room) {
    while (owned + room > budget && !free.empty()) {
      std::free(free.back().data);
      owned -= free.back().size;
      free.pop_back();
    }
  }
  void GiveBack(HeldList* list) {
    for (HeldChunk& c : list->chunks) {
      if (owned > budget) {
        std::free(c.data);
        owned -= c.size;
      } else {
        free.push_back(c);
      }
    }
    list->chunks.clear();
  }
  void FreeList(size_t index) {
    GiveBack(lists[index].get());
    lists.erase(lists.begin() + ptrdiff_t(index));
  }
  // A spool file the driver has closed since its playbacks ended; the
  // caller's last error stays as it was.
  static bool Closed(void* file) {
    const DWORD before = GetLastError();
    LARGE_INTEGER size{};
    const bool closed = !GetFileSizeEx(file, &size) && GetLastError() == ERROR_INVALID_HANDLE;
    SetLastError(before);
    return closed;
  }
  void Sweep() {
    for (size_t i = lists.size(); i-- > 0;)
      if (lists[i]->file && !lists[i]->playbacks && Closed(lists[i]->file)) FreeList(i);
  }
};

// The engine stays loaded once it holds memory: a job's unloading would
// give the chunks back, and the next job would fault them in afresh.
void StayLoaded() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&StayLoaded), &info) && info.dli_fname)
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

Store& TheStore() {
  static Store store;
  static const bool pinned = (StayLoaded(), true);
  (void)pinned;
  return store;
}

}  // namespace

uint8_t* HoldSegment(HeldList** building, uint32_t size) {
  Store& s = TheStore();
  if (!*building && !(*building = new (std::nothrow) HeldList)) return nullptr;
  HeldList& list = **building;
  if (list.chunks.empty() || list.chunks.back().size - list.chunks.back().used < size) {
    std::lock_guard<std::mutex> lock(s.mu);
    HeldChunk chunk;
    if (!s.Take(size, &chunk)) return nullptr;
    try {
      list.chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
      s.free.push_back(chunk);
      return nullptr;
    }
  }
  HeldChunk& chunk = list.chunks.back();
  uint8_t* out = chunk.data + chunk.used;
  chunk.used += size;
  // Records rely on zeroed room, as the driver's memory gives it.
  std::memset(out, 0, size);
  return out;
}

void DiscardHeld(HeldList** building) {
  if (!*building) return;
  Store& s = TheStore();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.GiveBack(*building);
  }
  delete *building;
  *building = nullptr;
}

uint64_t PublishHeld(HeldList** building, std::vector<HeldSegment>* segments) {
  Store& s = TheStore();
  std::unique_ptr<HeldList> list(*building);
  *building = nullptr;
  std::lock_guard<std::mutex> lock(s.mu);
  try {
    list->segments = std::move(*segments);
    s.lists.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    s.GiveBack(list.get());
    return 0;
  }
  // Keys start at a random point, so that a spool file left by another
  // process names no list of this one.
  if (!s.nextKey) s.nextKey = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  if (!++s.nextKey) ++s.nextKey;
  list->key = s.nextKey;
  s.lists.back() = std::move(list);
  return s.nextKey;
}

void WithdrawHeld(uint64_t key) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  for (size_t i = 0; i < s.lists.size(); ++i)
    if (s.lists[i]->key == key) return s.FreeList(i);
}

const HeldList* BeginPlay(uint64_t key, void* file) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto& list : s.lists) {
    if (list->key != key) continue;
    if (list->file && list->file != file) return nullptr;
    list->file = file;
    ++list->playbacks;
    return list.get();
  }
  return nullptr;
}

void EndPlay(const HeldList* list) {
  if (!list) return;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  for (auto& l : s.lists)
    if (l.get() == list) --l->playbacks;
}

void SweepHeld() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  s.Sweep();
}

uint64_t SetHeldBudget(uint64_t bytes) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  const uint64_t before = s.budget;
  s.budget = bytes;
  s.Trim(0);
  return before;
}

}  // namespace bandrast
