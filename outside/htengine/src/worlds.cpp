/*
 * Finds the object behind a 32-bit handle and passes the call on to it, with one table for worlds
 * and one for toolkit contexts. A lookup copies a shared_ptr under the table's mutex and the call
 * then runs without that lock, so an object removed by another thread lives on until the running
 * call returns. A toolkit context stores its world's handle and looks it up afresh, which lets the
 * two end in either order. A world has to exist before a context can be made for it.
 */
#include "worlds.h"

#include <memory>
#include <mutex>
#include <new>

#include "world.h"

namespace htengine {
namespace {

// Handle: kind in bits 28..31, slot generation in bits 8..23, slot + 1 in
// bits 0..7, so a stale or foreign value never names a live object.
constexpr uint32_t kWorldKind = 1, kToolkitKind = 2;
constexpr int kSlots = 64;

struct Toolkit {
  uint32_t world = 0;
};

template <typename T>
class Table {
 public:
  explicit Table(uint32_t kind) : kind_(kind) {}

  // Takes the first free slot and raises its generation before the handle is built. The first
  // world in slot 0 gets 0x10000101; after its removal the next one there gets 0x10000201, so the
  // old handle no longer matches. With every slot taken, `handle` is left as it was.
  int32_t Add(std::shared_ptr<T> object, uint32_t& handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kSlots; ++i) {
      if (entries_[i].object) continue;
      entries_[i].object = std::move(object);
      entries_[i].generation = (entries_[i].generation + 1) & 0xFFFF;
      handle = (kind_ << 28) | (entries_[i].generation << 8) | static_cast<uint32_t>(i + 1);
      return 0;
    }
    return HT_E_WORLDS;
  }
  std::shared_ptr<T> Find(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = EntryOf(handle);
    return e ? e->object : nullptr;
  }
  // Moving the pointer out frees the slot. The object goes to the caller, so its destructor runs
  // after the lock is released.
  std::shared_ptr<T> Remove(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = EntryOf(handle);
    return e ? std::move(e->object) : nullptr;
  }

 private:
  struct Entry {
    std::shared_ptr<T> object;
    uint32_t generation = 0;
  };
  // Call with mutex_ held. A low byte of 0 wraps to a huge index and fails the range check, so
  // handle 0 is never found.
  Entry* EntryOf(uint32_t handle) {
    const uint32_t index = (handle & 0xFF) - 1;
    if ((handle >> 28) != kind_ || index >= kSlots) return nullptr;
    Entry& e = entries_[index];
    if (!e.object || ((handle >> 8) & 0xFFFF) != e.generation) return nullptr;
    return &e;
  }
  const uint32_t kind_;
  std::mutex mutex_;
  Entry entries_[kSlots];
};

Table<World>& Worlds() {
  static Table<World> table(kWorldKind);
  return table;
}

Table<Toolkit>& Toolkits() {
  static Table<Toolkit> table(kToolkitKind);
  return table;
}

// A long band in one world does not hold up calls on another, because the table is unlocked again
// before fn runs.
template <typename Fn>
int32_t WithWorld(uint32_t handle, Fn fn) {
  std::shared_ptr<World> world = Worlds().Find(handle);
  if (!world) return HT_E_WORLD;
  return fn(*world);
}

}  // namespace

int32_t InitWorld(uint32_t* worldSlot, uint32_t* worldHandle) {
  if (!worldSlot || !worldHandle) return HT_E_ARGUMENT;
  std::shared_ptr<World> world(new (std::nothrow) World);
  if (!world) return HT_E_MEMORY;
  uint32_t handle = 0;
  const int32_t rc = Worlds().Add(std::move(world), handle);
  if (rc < 0) return rc;
  *worldSlot = handle;
  *worldHandle = handle;
  return 0;
}

int32_t DeinitWorld(uint32_t* worldSlot) {
  if (!worldSlot) return HT_E_ARGUMENT;
  // The slot is cleared only on success; a second call then passes 0 and gets HT_E_WORLD.
  if (!Worlds().Remove(*worldSlot)) return HT_E_WORLD;
  *worldSlot = 0;
  return 0;
}

int32_t SetCallbacks(uint32_t world, const HalftoneCallbacks* callbacks) {
  return WithWorld(world, [&](World& w) { return w.SetCallbacks(callbacks); });
}
int32_t StartJob(uint32_t world) {
  return WithWorld(world, [](World& w) { return w.StartJob(); });
}
int32_t EndJob(uint32_t world) {
  return WithWorld(world, [](World& w) { return w.EndJob(); });
}
int32_t StartPage(uint32_t world) {
  return WithWorld(world, [](World& w) { return w.StartPage(); });
}
int32_t EndPage(uint32_t world) {
  return WithWorld(world, [](World& w) { return w.EndPage(); });
}
// Every output row leaves inside HalfToneBand: nothing is held back.
int32_t FlushRasters(uint32_t world) {
  return WithWorld(world, [](World&) { return 0; });
}
int32_t SetConfiguration(uint32_t world, const HalftoneConfig* config, void* context) {
  return WithWorld(world, [&](World& w) { return w.Configure(config, context); });
}
int32_t HalfToneBand(uint32_t world, int32_t rows, void* context) {
  return WithWorld(world, [&](World& w) { return w.Band(rows, context); });
}
int32_t SkipWhiteSpace(uint32_t world, int32_t rows) {
  return WithWorld(world, [&](World& w) { return w.Skip(rows); });
}
int32_t SaveState(uint32_t world, int32_t value) {
  return WithWorld(world, [&](World& w) { return w.SaveState(value); });
}
int32_t RestoreState(uint32_t world, int32_t value) {
  return WithWorld(world, [&](World& w) { return w.RestoreState(value); });
}

int32_t ToolkitInit(uint32_t* slot, uint32_t* handle, uint32_t world) {
  if (!slot || !handle) return HT_E_ARGUMENT;
  // Only tests that the world exists; the pointer is dropped at once, so a context does not keep
  // its world alive.
  if (!Worlds().Find(world)) return HT_E_WORLD;
  std::shared_ptr<Toolkit> toolkit(new (std::nothrow) Toolkit);
  if (!toolkit) return HT_E_MEMORY;
  toolkit->world = world;
  uint32_t h = 0;
  const int32_t rc = Toolkits().Add(std::move(toolkit), h);
  if (rc < 0) return rc;
  *slot = h;
  *handle = h;
  return 0;
}

// The world may already be gone (the caller ends the world first).
int32_t ToolkitDeinit(uint32_t* slot) {
  if (!slot) return HT_E_ARGUMENT;
  std::shared_ptr<Toolkit> toolkit = Toolkits().Remove(*slot);
  if (!toolkit) return HT_E_WORLD;
  if (std::shared_ptr<World> world = Worlds().Find(toolkit->world)) world->SetToolkitCallbacks(nullptr);
  *slot = 0;
  return 0;
}

int32_t ToolkitSetCallbacks(uint32_t handle, const HalftoneCallbacks* callbacks) {
  if (!callbacks) return HT_E_ARGUMENT;
  std::shared_ptr<Toolkit> toolkit = Toolkits().Find(handle);
  if (!toolkit) return HT_E_WORLD;
  // The world existed at ToolkitInit but may have ended since, so its handle is resolved again
  // here.
  std::shared_ptr<World> world = Worlds().Find(toolkit->world);
  if (!world) return HT_E_WORLD;
  world->SetToolkitCallbacks(callbacks);
  return 0;
}

}  // namespace htengine
