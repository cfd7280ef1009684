// The directory action: makes or removes one directory; a made one is
// removed again by the uninstall run.
#pragma once

#include "expandable.h"
#include "installobject.h"

class CDirAction : public CInstallAction {
 public:
  CDirAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  // Dir and Command (add or anything else) are required.
  int ReadFromCfg(CCfgFile& script) override;
  int Do() override;
  // Only a create records (Dir and Command "Del").
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

  CExpandableString& Directory() { return directory_; }
  bool Creates() const { return create_ != 0; }

 private:
  CExpandableString directory_;
  int32_t create_ = 1;
};
