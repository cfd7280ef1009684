// The display action: shows one of the installer's dialogs by starting the
// display class's start routine on a display thread of its own; in batch
// mode it shows nothing and succeeds.
#pragma once

#include "expandable.h"
#include "installobject.h"

class CDisplayActionThread;

// A display class's start routine and the display thread's starter, as the
// program's routine table hands them out (RoutineKind::kDisplay and
// RoutineKind::kThreadStarter).
using DisplayFunction = int (*)(int& keepThread, CDisplayActionThread* thread);
using DisplayThreadStarter = int (*)(DisplayFunction display, int wait, WString& section);

class CDisplayAction : public CInstallAction {
 public:
  CDisplayAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  // Wait, DLL, StartDisplay and ResourceDLL are required; without
  // UninstallStartDisplay the action keeps out of the uninstall script.
  int ReadFromCfg(CCfgFile& script) override;
  int Do() override;
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

  // The expanded ResourceDLL: the library the display loads its dialog from.
  WString GetResourceDLL() { return resourceLibrary_.Get(true); }
  bool Waits() const { return wait_ != 0; }

 private:
  int ReadKeys(CCfgFile& script);

  int32_t wait_ = 0;
  CExpandableString library_;
  CExpandableString startDisplay_;
  CExpandableString resourceLibrary_;
  CExpandableString uninstallStartDisplay_;
};
