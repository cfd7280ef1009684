// The display action: shows one of the installer's dialogs by starting the
// display class's start routine (named in the script) on a display thread
// of its own, optionally waiting for it to end.
#pragma once

#include "expandable.h"
#include "installobject.h"

class CDisplayAction : public CInstallAction {
 public:
  CDisplayAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  // Wait, DLL, StartDisplay and ResourceDLL are required; without
  // UninstallStartDisplay the action records nothing for the uninstall run.
  int ReadFromCfg(CCfgFile& script) override;
  // Nothing in batch mode; otherwise the display thread's starter, and the
  // action fails when the display cleared its success meanwhile.
  int Do() override;
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

  bool Waits() const { return wait_ != 0; }
  // The expanded library that holds the dialog's resources.
  WString GetResourceDLL();
  const CExpandableString& StartDisplay() const { return startDisplay_; }

 private:
  int32_t wait_ = 0;
  CExpandableString library_;
  CExpandableString startDisplay_;
  CExpandableString resourceLibrary_;
  CExpandableString uninstallStartDisplay_;
};

// The registered display action of the section. The caller holds the
// engine lock for as long as it uses the action.
CDisplayAction* FindDisplayAction(WView section);
