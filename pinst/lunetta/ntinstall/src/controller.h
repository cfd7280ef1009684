// The controller: one per process, it runs one install or uninstall from a
// script and keeps what the actions report back (a needed reboot).
#pragma once

#include <cstdint>

#include "utility.h"

class CCfgFile;

class CController {
 public:
  CController() = default;
  CController(const CController&) = delete;
  CController& operator=(const CController&) = delete;

  void SetRebootNeeded() { rebootNeeded_ = 1; }
  bool IsRebootNeeded() const { return rebootNeeded_ != 0; }
  bool IsInstallMode() const { return installMode_ != 0; }
  CCfgFile* GetUninstallFile() const { return uninstall_; }
  bool SecondInstanceAllowed() const { return secondInstance_ != 0; }

 private:
  friend class CControllerRun;
  int32_t rebootNeeded_ = 0;
  int32_t installMode_ = 1;
  CCfgFile* uninstall_ = nullptr;
  int32_t secondInstance_ = 0;
};

// Made on first use (null only when memory runs out); deleted at the end of
// the run.
CController* GetController();
void DeleteController();
