// Kernel-driver services through the service control manager: one context
// per operation, released (its manager handle closed) at the end of it.
#pragma once

#include <cstdint>

#include <nt/services.h>

#include "utility.h"

// The longest service name a context holds.
inline constexpr size_t kServiceNameChars = 259;
// The database lock is asked for again at this interval, for at most this long.
inline constexpr uint32_t kServiceLockRetryMs = 100;
inline constexpr uint32_t kServiceLockWaitMs = 30000;

class ServiceContext {
 public:
  ServiceContext() = default;
  ~ServiceContext();
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;

  // The manager with full access, opened on first use; null when refused.
  SC_HANDLE Manager();
  // Refused (false) for a name longer than kServiceNameChars.
  bool SetName(WView name);
  const char16_t* Name() const { return name_; }
  void CloseManager();

 private:
  SC_HANDLE manager_ = nullptr;
  char16_t name_[kServiceNameChars + 1] = {};
};

// Opens the service of that name, and with create makes a missing one: an
// automatic kernel driver of group "Base" whose image is the name with
// ".SYS" in the system's driver directory. Fails unless the service then
// answers as a kernel driver.
int OpenOrCreateDriverService(ServiceContext& c, WView name, bool create);
// Starts the service, then gives it the start type.
int StartDriverService(ServiceContext& c, uint32_t startType);
// Gives the service the start type and sends a running one the stop
// control, without waiting for it to stop. A missing service succeeds.
int StopDriverService(ServiceContext& c, uint32_t startType);
// Running or stopping, as a kernel driver.
int IsDriverServiceRunning(ServiceContext& c);
