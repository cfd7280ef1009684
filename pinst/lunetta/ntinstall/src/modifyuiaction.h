// The shell-link action: makes one link file (a shortcut) through the
// platform's shell-link object; the uninstall run deletes it.
#pragma once

#include <cstdint>

#include "expandable.h"
#include "installobject.h"

class CModifyUIAction : public CInstallAction {
 public:
  CModifyUIAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  int ReadFromCfg(CCfgFile& script) override;
  int Do() override;
  // A DeleteFilesAction of the link file; an action marked ",uninstall"
  // writes its own keys and type, so the uninstall run makes the link.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

  int32_t ShowCommand() const { return showCommand_; }
  int32_t IconOffset() const { return iconOffset_; }

 private:
  CExpandableString exeName_;
  CExpandableString cmdLineParameters_;
  CExpandableString workingDirectory_;
  CExpandableString iconFileName_;
  CExpandableString shortcutDesc_;
  CExpandableString linkFileName_;
  int32_t showCommand_ = 0;
  int32_t iconOffset_ = 0;
};
