/*
 * Takes a named mutex in the constructor and gives it back in the destructor; on failure error()
 * is nonzero and mutex_ stays null, so nothing is released.
 */
#include "named_lock.h"

#include <nt/sync.h>

namespace plat::spool {

NamedLock::NamedLock(const std::u16string& name, bool wait) {
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!m) {
    // The fallback keeps error() from reading as success.
    error_ = GetLastError() ? GetLastError() : DWORD(ERROR_GEN_FAILURE);
    return;
  }
  DWORD w = WaitForSingleObject(m, wait ? INFINITE : 0);
  if (w == WAIT_TIMEOUT) {
    error_ = ERROR_BUSY;
    CloseHandle(m);
    return;
  }
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    error_ = GetLastError() ? GetLastError() : DWORD(ERROR_GEN_FAILURE);
    CloseHandle(m);
    return;
  }
  mutex_ = m;
}

NamedLock::~NamedLock() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

}  // namespace plat::spool
