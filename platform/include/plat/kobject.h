// Kernel objects behind HANDLE values, and the process's handle table.
//
// Every kernel handle is a value from one table per process (multiples of 4,
// below 2^24), so it fits the 32-bit fields the system stores handles in.
// Areas of the platform (sync objects, files, devices, processes) derive from
// KObject and add their objects here; CloseHandle and the waits work on all.
#pragma once

#include <memory>

#include <nt/base.h>

namespace plat {

enum class KKind { Mutex, Event, Semaphore, Section, File, Device, Process, Thread, FindFile, Other };

class PLATAPI KObject {
 public:
  virtual ~KObject();
  virtual KKind Kind() const = 0;
  virtual bool Waitable() const { return false; }
  // Takes the object if it is signalled, without blocking: WAIT_OBJECT_0,
  // WAIT_ABANDONED (a mutex whose owner died) or WAIT_TIMEOUT.
  virtual DWORD TryWait() { return WAIT_FAILED_CODE; }
  // Blocks until the object is taken or the real-time deadline passes
  // (msFromNow, or for ever when infinite). The default polls TryWait.
  virtual DWORD Wait(uint32_t msFromNow, bool infinite);
  // Gives back one successful TryWait (an all-objects wait that failed).
  virtual void UndoWait() {}
  // The host descriptor behind a file-like object (-1 for others).
  virtual int HostFd() const { return -1; }

  static constexpr DWORD WAIT_FAILED_CODE = 0xFFFFFFFF;
};

// The handle, or null with ERROR_NO_SYSTEM_RESOURCES when the table is full.
PLATAPI HANDLE AddHandle(std::shared_ptr<KObject> obj);
// The object, or null with ERROR_INVALID_HANDLE. Resolves the pseudo handle
// of the current process.
PLATAPI std::shared_ptr<KObject> LookupHandle(HANDLE h);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE h, KKind kind) {
  auto obj = LookupHandle(h);
  if (!obj || obj->Kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(obj);
}
// The current process's own object (for GetCurrentProcess()).
PLATAPI std::shared_ptr<KObject> CurrentProcessObject();
PLATAPI void SetCurrentProcessObject(std::shared_ptr<KObject> obj);

}  // namespace plat
