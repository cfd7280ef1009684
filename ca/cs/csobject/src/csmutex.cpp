// CSMutex over the kernel's named mutexes. The nesting count belongs to the
// object, ownership to the thread that acquired the kernel mutex.
#include "csmutex.h"

#include <nt/kernel.h>

#include <algorithm>

#include "csstring.h"

namespace {

// "SHRMUT_" + name fits 128 characters with its terminator.
constexpr WCHAR kPrefix[] = u"SHRMUT_";
constexpr int kPrefixLength = int(sizeof kPrefix / sizeof kPrefix[0]) - 1;
constexpr int kMaxName = 120;

}  // namespace

CSMutex::CSMutex(const WCHAR* name) : count_(0), mutex_(nullptr) {
  // A longer name would be cut and could alias another name's mutex.
  if (!name) return;
  const int length = CSiStrlen(name);
  if (length > kMaxName) return;
  // Copied, not formatted: the driver builds this name for every piece.
  WCHAR kernelName[128];
  std::copy(kPrefix, kPrefix + kPrefixLength, kernelName);
  std::copy(name, name + length + 1, kernelName + kPrefixLength);
  CreateTheMutex(kernelName);
}

CSMutex::~CSMutex() { DeleteTheMutex(); }

LONG CSMutex::CreateTheMutex(const WCHAR* kernelName) {
  mutex_ = CreateMutexW(nullptr, FALSE, kernelName);
  return mutex_ ? 0 : CSMUTEX_FAILED;
}

LONG CSMutex::AquireTheMutex() {
  if (!mutex_) return CSMUTEX_FAILED;
  DWORD r = WaitForSingleObject(mutex_, INFINITE);
  // An abandoned mutex is ours now; refusing it would leave it held for ever.
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return CSMUTEX_FAILED;
  ++count_;
  return 0;
}

LONG CSMutex::ReleaseTheMutex() {
  // Only this object's own acquisitions are released: with none counted, a
  // release would take one from another object of the same thread.
  if (!mutex_ || count_ <= 0 || !ReleaseMutex(mutex_)) return CSMUTEX_FAILED;
  --count_;
  return count_ == 0 ? 0 : CSMUTEX_STILL_HELD;
}

LONG CSMutex::DeleteTheMutex() {
  if (count_ != 0) return CSMUTEX_STILL_COUNTED;
  if (!mutex_) return 0;
  BOOL closed = CloseHandle(mutex_);
  mutex_ = nullptr;
  return closed ? 0 : CSMUTEX_FAILED;
}

LONG CSMutex::Aquire() { return AquireTheMutex(); }

LONG CSMutex::Release() { return ReleaseTheMutex(); }
