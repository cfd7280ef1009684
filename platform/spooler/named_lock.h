// A machine-wide named mutex held for a scope. A holder that died leaves the
// mutex abandoned; the next one takes it, since the spooler's locks guard
// steps that are whole or not done at all.
#pragma once

#include <string>

#include <nt/base.h>

namespace plat::spool {

class NamedLock {
 public:
  // With `wait` false the lock is only taken when it is free: ERROR_BUSY
  // otherwise.
  explicit NamedLock(const std::u16string& name, bool wait = true);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  DWORD error() const { return error_; }

 private:
  HANDLE mutex_ = nullptr;
  DWORD error_ = 0;
};

}  // namespace plat::spool
