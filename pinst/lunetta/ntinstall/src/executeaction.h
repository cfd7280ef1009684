// ExecuteActions: numbered step lines that start programs (Pgm), call the
// installer's own routines by name (DLL) or name a command (Cmd). A step may
// name a copy list, run after it, and an uninstall counterpart, which it
// writes into the uninstall script as a step line of the same form.
#pragma once

#include <cstdint>
#include <vector>

#include "installobject.h"

class CExecuteAction;

inline constexpr char16_t kStepPgm[] = u"Pgm";
inline constexpr char16_t kStepDll[] = u"DLL";
inline constexpr char16_t kStepCmd[] = u"Cmd";

class CExecuteStep : public virtual CInstallObject {
 public:
  CExecuteStep(WView section, WView type, CExecuteAction* action);

  // A step never reads a section of its own.
  int ReadFromCfg(CCfgFile&) override { return 0; }
  int Do() override { return 1; }
  // The fields of the step line after its type.
  virtual int ParseLine(std::vector<WString>& fields, CCfgFile& script) = 0;

  void SetWait(int32_t wait) { wait_ = wait; }
  int32_t Wait() const { return wait_; }
  // The action whose line made the step: its symbols are the step's.
  CExecuteAction* Action() const { return action_; }

 protected:
  // A copy list named by a field; an empty field names none.
  int AttachCopyList(CCfgFile& script, const WString& section);

  int32_t wait_ = 0;
  CExecuteAction* action_;
};

class CExecutePgm : public CExecuteStep {
 public:
  CExecutePgm(WView section, WView type, CExecuteAction* action)
      : CInstallObject(section, type, false), CExecuteStep(section, type, action) {}
  // command line, working directory [, copy list, uninstall command line]
  int ParseLine(std::vector<WString>& fields, CCfgFile& script) override;
  // Starts the command line; with wait, until the program has ended. Its
  // exit code is not looked at.
  int Do() override;
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

 private:
  CExpandableString command_, workDir_, uninstallCommand_;
};

class CExecuteDLL : public CExecuteStep {
 public:
  CExecuteDLL(WView section, WView type, CExecuteAction* action)
      : CInstallObject(section, type, false), CExecuteStep(section, type, action) {}
  // library, routine [, copy list, uninstall routine]; a routine or an
  // uninstall routine is required.
  int ParseLine(std::vector<WString>& fields, CCfgFile& script) override;
  // Calls the routine, found among the installer's own whatever the library
  // text says; an empty routine succeeds.
  int Do() override;
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

 private:
  CExpandableString library_, routine_, uninstallRoutine_;
};

// What running a command means is not settled: Do fails without a message
// and nothing is written for the uninstall run.
class CExecuteCmd : public CExecuteStep {
 public:
  CExecuteCmd(WView section, WView type, CExecuteAction* action)
      : CInstallObject(section, type, false), CExecuteStep(section, type, action) {}
  // command [, copy list, uninstall command]
  int ParseLine(std::vector<WString>& fields, CCfgFile& script) override;
  int Do() override { return 0; }
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

 private:
  CExpandableString command_, uninstallCommand_;
};

class CExecuteAction : public CInstallAction {
 public:
  CExecuteAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}
  ~CExecuteAction() override;

  // The common keys, Wait (required) and the step lines until the first
  // empty one.
  int ReadFromCfg(CCfgFile& script) override;
  // Written only when a step wrote a line.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  // Runs the steps in order; the first failure stops them.
  int Do() override;
  int Trace() override;

  int32_t Wait() const { return wait_; }
  const std::vector<CExecuteStep*>& Steps() const { return steps_; }

 private:
  int32_t wait_ = 0;
  std::vector<CExecuteStep*> steps_;
};

// Gives each step its action's wait flag.
class CExecuteStepDoVisitor : public CSVisitor {
 public:
  explicit CExecuteStepDoVisitor(int32_t wait) : wait_(wait) {}
  int Visit(CSElement* element, int32_t kind) override;

 private:
  int32_t wait_;
};

// The symbols of the running object; a step's are its action's. Null when
// no object runs.
std::vector<CSymbol*>* RunningSymbols();
