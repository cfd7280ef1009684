#include <mutex>
#include <vector>

#include <nt/sync.h>
#include <plat/clock.h>
#include <plat/handles.h>
#include <plat/kobject.h>

namespace plat {
namespace {

HandleTable<KObject>& Table() {
  static HandleTable<KObject> table(4, 4, 0x00FFFFFC);
  return table;
}

std::mutex gSelfMu;
std::shared_ptr<KObject> gSelf;

constexpr uintptr_t kCurrentProcess = uintptr_t(-1);

}  // namespace

KObject::~KObject() = default;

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
  uint32_t v = Table().Add(std::move(obj));
  if (!v) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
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
  if (v == 0 || v > 0xFFFFFFFFu || !plat::Table().Remove(uint32_t(v))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD,
                            BOOL, DWORD options) {
  auto self = plat::CurrentProcessObject();
  auto isSelf = [&](HANDLE p) {
    if (reinterpret_cast<uintptr_t>(p) == uintptr_t(-1)) return true;
    auto obj = plat::LookupHandle(p);
    return obj && obj == self;
  };
  if (!isSelf(sourceProcess) || !isSelf(targetProcess)) {
    // Handles of other processes are reached through the device layer.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto obj = plat::LookupHandle(source);
  if (!obj) return FALSE;
  HANDLE dup = plat::AddHandle(obj);
  if (!dup) return FALSE;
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
  return obj->Wait(ms == INFINITE ? 0 : ms, ms == INFINITE);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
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
      for (auto it = got.rbegin(); it != got.rend(); ++it) objs[*it]->UndoWait();
    }
    if (ms == 0 || (ms != INFINITE && plat::clock::NowMs() >= deadline)) return WAIT_TIMEOUT;
    plat::clock::PollPause();
  }
}
