/*
 * Installs, starts, stops and queries kernel-driver services through one ServiceContext, which
 * keeps the manager handle and the service name. OpenOrCreateDriverService must come first,
 * because it sets the name that the other calls open the service by. Service handles live no
 * longer than one call; the manager handle stays open for the next call until CloseManager or the
 * destructor. Several branches depend on GetLastError, so no other platform call may slip in
 * between a failure and its check.
 */
#include "servicecontext.h"

#include <cstring>

#include <plat/clock.h>

namespace {

// The driver directory as the service manager resolves image paths.
constexpr char16_t kDriverDirectory[] = u"\\SystemRoot\\System32\\drivers";
constexpr char16_t kLoadOrderGroup[] = u"Base";
// No dependencies: an empty multi-string.
constexpr char16_t kNoDependencies[] = u"\0";

// Owns one service handle and closes it on every way out of a function. Copying is barred because
// two owners would close the same handle twice.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h) : h_(h) {}
  ~ServiceHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

SC_HANDLE OpenNamed(ServiceContext& c) {
  SC_HANDLE m = c.Manager();
  return m ? OpenServiceW(m, c.Name(), SERVICE_ALL_ACCESS) : nullptr;
}

// Waits for the database lock, asking again every kServiceLockRetryMs.
SC_LOCK LockDatabase(SC_HANDLE manager) {
  const uint64_t until = plat::clock::NowMs() + kServiceLockWaitMs;
  for (;;) {
    if (SC_LOCK lock = LockServiceDatabase(manager)) return lock;
    // Only a lock held by someone else is worth waiting for; other errors end the wait at once.
    // The first try comes before the time check, so at least one is made.
    if (GetLastError() != ERROR_SERVICE_DATABASE_LOCKED || plat::clock::NowMs() >= until) return nullptr;
    plat::clock::SleepMs(kServiceLockRetryMs);
  }
}

SC_HANDLE CreateDriver(ServiceContext& c) {
  SC_LOCK lock = LockDatabase(c.Manager());
  if (!lock) return nullptr;
  // The name "abc" gives \SystemRoot\System32\drivers\abc.SYS.
  WString image = WString(kDriverDirectory) + u"\\" + c.Name() + u".SYS";
  SC_HANDLE s = CreateServiceW(c.Manager(), c.Name(), nullptr, SERVICE_ALL_ACCESS,
                               SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, image.c_str(),
                               kLoadOrderGroup, nullptr, kNoDependencies, nullptr, nullptr);
  // Unlocking may change the last error, so the error from the creation is kept and put back for
  // the caller.
  const DWORD e = GetLastError();
  UnlockServiceDatabase(lock);
  SetLastError(e);
  return s;
}

// Besides a failed query, a service of another type also gives false, so a Win32 service with the
// same name is not taken for the driver.
bool Query(SC_HANDLE s, SERVICE_STATUS& status) {
  std::memset(&status, 0, sizeof(status));
  return QueryServiceStatus(s, &status) && status.dwServiceType == SERVICE_KERNEL_DRIVER;
}

}  // namespace

ServiceContext::~ServiceContext() { CloseManager(); }

SC_HANDLE ServiceContext::Manager() {
  if (!manager_) manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  return manager_;
}

bool ServiceContext::SetName(WView name) {
  if (name.size() > kServiceNameChars) return false;
  // Clearing the whole array first supplies the closing zero; a name of 259 characters still
  // leaves the last place zero.
  std::memset(name_, 0, sizeof(name_));
  std::memcpy(name_, name.data(), name.size() * sizeof(char16_t));
  return true;
}

void ServiceContext::CloseManager() {
  if (manager_) CloseServiceHandle(manager_);
  manager_ = nullptr;
}

int OpenOrCreateDriverService(ServiceContext& c, WView name, bool create) {
  if (!c.SetName(name) || !c.Manager()) return 0;
  SC_HANDLE opened = OpenNamed(c);
  // Creation is tried only when the service is known to be missing. A refused open, for example,
  // fails without trying to create it.
  if (!opened && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST && create) opened = CreateDriver(c);
  ServiceHandle s(opened);
  SERVICE_STATUS status;
  if (!s || !Query(s.get(), status)) {
    // On failure the manager is released at once; a later call opens it again through Manager.
    c.CloseManager();
    return 0;
  }
  return 1;
}

int StartDriverService(ServiceContext& c, uint32_t startType) {
  ServiceHandle s(OpenNamed(c));
  // The start type changes only after a successful start, so a driver that fails to start keeps
  // its old one.
  if (!s || !StartServiceW(s.get(), 0, nullptr)) return 0;
  return ChangeServiceConfigW(s.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr)
             ? 1
             : 0;
}

int StopDriverService(ServiceContext& c, uint32_t startType) {
  ServiceHandle s(OpenNamed(c));
  if (!s) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? 1 : 0;
  // The start type is set before the stop, so it holds even if the driver refuses to stop.
  if (!ChangeServiceConfigW(s.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr))
    return 0;
  SERVICE_STATUS status;
  // A service that doesn't answer as a running kernel driver gets no stop control, and the call
  // counts as done.
  if (!Query(s.get(), status) || status.dwCurrentState != SERVICE_RUNNING) return 1;
  return ControlService(s.get(), SERVICE_CONTROL_STOP, &status) ? 1 : 0;
}

int IsDriverServiceRunning(ServiceContext& c) {
  ServiceHandle s(OpenNamed(c));
  SERVICE_STATUS status;
  if (!s || !Query(s.get(), status)) return 0;
  return status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_STOP_PENDING;
}
