/*
 * Maps handle values to shared, reference-counted kernel objects and runs the calls that close,
 * duplicate and wait on them. A handle is looked up in one process-wide table, and the caller then
 * works on its own reference, so closing the handle in another thread cannot destroy the object
 * mid-call. Device objects are also told when a handle to them appears or goes. Waiting is done by
 * polling: TryWait, a deadline check against the plat clock, then a pause.
 */
#include <mutex>
#include <vector>

#include <nt/sync.h>
#include <plat/clock.h>
#include <plat/device.h>
#include <plat/handles.h>
#include <plat/kobject.h>
#include <plat/process.h>

namespace plat {
namespace {

HandleTable<KObject>& Table() {
  // The upper bound keeps these values below 0x01000000, where the heap handles start.
  static HandleTable<KObject> table(4, 4, 0x00FFFFFC);
  return table;
}

std::mutex gSelfMu;
std::shared_ptr<KObject> gSelf;

constexpr uintptr_t kCurrentProcess = uintptr_t(-1);

}  // namespace

KObject::~KObject() = default;

// Tries before it looks at the clock, so msFromNow of 0 still gives one attempt. Any result other
// than WAIT_TIMEOUT, failure included, ends the loop at once; with infinite set the deadline is
// ignored.
DWORD KObject::Wait(uint32_t msFromNow, bool infinite) {
  const uint64_t deadline = clock::NowMs() + msFromNow;
  for (;;) {
    DWORD r = TryWait();
    if (r != WAIT_TIMEOUT) return r;
    if (!infinite && clock::NowMs() >= deadline) return WAIT_TIMEOUT;
    clock::PollPause();
  }
}

HANDLE AddHandle(std::shared_ptr<KObject> obj) {
  // Taken before the move below empties obj.
  Device* dev = obj && obj->Kind() == KKind::Device ? static_cast<Device*>(obj.get()) : nullptr;
  uint32_t v = Table().Add(std::move(obj));
  if (!v) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  // The table holds a reference now, so dev stays alive across the call.
  if (dev) dev->OnHandle(v, true);
  return UlongToHandle(v);
}

std::shared_ptr<KObject> CurrentProcessObject() {
  std::lock_guard<std::mutex> lock(gSelfMu);
  return gSelf;
}

void SetCurrentProcessObject(std::shared_ptr<KObject> obj) {
  std::lock_guard<std::mutex> lock(gSelfMu);
  gSelf = std::move(obj);
}

std::shared_ptr<KObject> LookupHandle(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == kCurrentProcess) {
    if (auto self = CurrentProcessObject()) return self;
  }
  // Table values fit in 32 bits. Without this check a wider value would be truncated into a valid
  // one: 0x100000004 would find handle 4.
  if (v == 0 || v > 0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto obj = Table().Get(uint32_t(v));
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

}  // namespace plat

using plat::KObject;

BOOL WINAPI CloseHandle(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == uintptr_t(-1) || v == uintptr_t(-2)) return TRUE;  // pseudo handles
  // Holds the reference that Remove hands back, so a device is still alive for OnHandle even when
  // this was its last handle.
  std::shared_ptr<KObject> obj;
  if (v == 0 || v > 0xFFFFFFFFu || !(obj = plat::Table().Remove(uint32_t(v)))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (obj->Kind() == plat::KKind::Device) static_cast<plat::Device*>(obj.get())->OnHandle(uint32_t(v), false);
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD,
                            BOOL, DWORD options) {
  auto self = plat::CurrentProcessObject();
  // The pseudo handle counts as this process even before SetCurrentProcessObject has run; a real
  // handle must refer to the very object registered there.
  auto isSelf = [&](HANDLE p) {
    if (reinterpret_cast<uintptr_t>(p) == uintptr_t(-1)) return true;
    auto obj = plat::LookupHandle(p);
    return obj && obj == self;
  };
  if (!isSelf(targetProcess)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::shared_ptr<KObject> obj;
  if (!isSelf(sourceProcess)) {
    // Another process's handle: only devices that publish their handles
    // can be reached, through the device layer.
    if (options & DUPLICATE_CLOSE_SOURCE) {
      // CloseHandle below works only on this process's table, so it could not close the source.
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    const pid_t owner = plat::process::PidOf(sourceProcess);
    const uintptr_t value = reinterpret_cast<uintptr_t>(source);
    if (owner <= 0 || value == 0 || value > 0xFFFFFFFFu) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    std::shared_ptr<plat::Device> dev;
    if (DWORD e = plat::device::DuplicateFrom(uint32_t(owner), uint32_t(value), &dev)) {
      SetLastError(e);
      return FALSE;
    }
    obj = std::move(dev);
  } else {
    obj = plat::LookupHandle(source);
    if (!obj) return FALSE;
  }
  HANDLE dup = plat::AddHandle(obj);
  if (!dup) return FALSE;
  // The source is closed only once the duplicate exists, so a failed call leaves it open. With no
  // target the duplicate is closed again, leaving just the effect of the options.
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  if (target)
    *target = dup;
  else
    CloseHandle(dup);
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) {
  auto obj = plat::LookupHandle(h);
  if (!obj) return WAIT_FAILED;
  if (!obj->Waitable()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (ms == 0) return obj->TryWait();
  if (ms != INFINITE && plat::clock::IsVirtual()) {
    // Virtual time only moves when someone advances it: poll against it.
    const uint64_t deadline = plat::clock::NowMs() + ms;
    for (;;) {
      DWORD r = obj->TryWait();
      if (r != WAIT_TIMEOUT) return r;
      if (plat::clock::NowMs() >= deadline) return WAIT_TIMEOUT;
      plat::clock::PollPause();
    }
  }
  // An infinite wait comes here under virtual time too; its 0 is unused because the flag overrides
  // the deadline.
  return obj->Wait(ms == INFINITE ? 0 : ms, ms == INFINITE);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep every object alive for the whole wait, even if its handle is closed
  // meanwhile.
  std::vector<std::shared_ptr<KObject>> objs;
  for (DWORD i = 0; i < count; ++i) {
    auto obj = plat::LookupHandle(handles[i]);
    if (!obj || !obj->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(obj));
  }
  const uint64_t deadline = plat::clock::NowMs() + ms;
  for (;;) {
    if (!waitAll) {
      for (DWORD i = 0; i < count; ++i) {
        // Stops at the lowest ready index, so later objects are not tried and keep their state. If
        // the third is abandoned, the result is WAIT_ABANDONED_0 + 2.
        DWORD r = objs[i]->TryWait();
        if (r == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
        if (r == WAIT_ABANDONED) return WAIT_ABANDONED_0 + i;
        if (r == WAIT_FAILED) return WAIT_FAILED;
      }
    } else {
      // Take all or nothing: give back what was taken when one is not ready.
      std::vector<DWORD> got;
      bool abandoned = false, ok = true;
      for (DWORD i = 0; i < count && ok; ++i) {
        DWORD r = objs[i]->TryWait();
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
          got.push_back(i);
          abandoned |= (r == WAIT_ABANDONED);
        } else {
          ok = false;
        }
      }
      if (ok) return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      // Newest first: if objects 0 and 1 were taken and 2 was not ready, 1 is given back, then 0,
      // before the pause, so nothing stays held between rounds.
      for (auto it = got.rbegin(); it != got.rend(); ++it) objs[*it]->UndoWait();
    }
    if (ms == 0 || (ms != INFINITE && plat::clock::NowMs() >= deadline)) return WAIT_TIMEOUT;
    plat::clock::PollPause();
  }
}
