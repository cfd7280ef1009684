// The controller: one per process, it runs one install or uninstall from a
// script (the run-time symbols, the switches, a single instance, the steps,
// the uninstall script) and keeps what the actions report back.
#pragma once

#include <cstdint>

#include "utility.h"

class CCfgFile;

// The semaphore that keeps a second installer out.
inline constexpr char16_t kInstallerSemaphore[] = u"QZInstallerSemaphore";

class CController {
 public:
  CController() = default;
  CController(const CController&) = delete;
  CController& operator=(const CController&) = delete;

  // The whole run; nonzero for success.
  int Run(WView ownName, WView commandLine);
  // The switches of the argument text; stops at the first bad one.
  int ParseCommandLine(WView arguments);

  void SetRebootNeeded(bool needed = true) { rebootNeeded_ = needed ? 1 : 0; }
  bool IsRebootNeeded() const { return rebootNeeded_ != 0; }
  bool IsInstallMode() const { return installMode_ != 0; }
  // The uninstall script of an install run; null in an uninstall run.
  CCfgFile* GetUninstallFile() const { return uninstall_; }
  void SetUninstallFile(CCfgFile* uninstall) { uninstall_ = uninstall; }
  bool SecondInstanceAllowed() const { return secondInstance_ != 0; }

 private:
  int RunScript();

  int32_t rebootNeeded_ = 0;
  int32_t installMode_ = 1;
  CCfgFile* uninstall_ = nullptr;
  int32_t secondInstance_ = 0;
};

// Made on first use (null only when memory runs out); deleted at the end of
// the run.
CController* GetController();
void DeleteController();

// The symbols every run starts with: OWNNAME (the table's root), the
// program's and the system's paths, language, system, keyboard, temporary
// and shell folders, administrator.
int CreateRunTimeSymbols(WView ownName);
// FULLEXENAME up to and with its last backslash.
WString ExePathOf(WView fullExeName);
// The command line after its first token (the program, quoted or not), from
// the first blank on, trailing white space removed.
WString ArgumentText(WView commandLine);
// -DNAME=<sep>VALUE[<sep>TYPE...]: a symbol line, stored without overwrite.
int DefineSymbol(WView argument);
// Reads, traces, runs and frees one step of the install script.
int RunStep(WView step, CCfgFile& script);
// The run and the release of everything it made; the run's result.
int RunSetup(WView ownName, WView commandLine);
