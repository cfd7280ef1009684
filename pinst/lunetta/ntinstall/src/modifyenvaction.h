// The environment action: adds or deletes values in a settings-store
// section (CIS), a registry key (REG) or an INI file's section (INI), or
// deletes a registry key tree; an install records how to undo it.
#pragma once

#include <cisreg.h>
#include <cisstringlist.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "entryvalue.h"
#include "expandable.h"
#include "installobject.h"

enum EnvTarget : int32_t {
  kTargetCIS = 0,
  kTargetREG = 1,
  kTargetINI = 2,
};

class CModifyEnvAction : public CInstallAction {
 public:
  CModifyEnvAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  // Keys names the target; the numbered keys are the entry lines.
  int ReadFromCfg(CCfgFile& script) override;
  int Do() override;
  // The delete lines of the added values, or the deletion of the whole key
  // this action created, on the same target.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

  int32_t Target() const { return target_; }
  bool Adds() const { return add_ != 0; }
  bool KeyCreated() const { return keyCreated_ != 0; }
  const std::vector<std::unique_ptr<CEntryValue>>& Entries() const { return entries_; }

 private:
  int DoRegistry();
  int WalkEntries(CSVisitor& visitor);
  // Whether the parent key lists a subkey of the key's last name.
  bool KeyExists(const WString& root, const std::vector<WString>& names);

  int32_t add_ = 1;
  int32_t target_ = kTargetCIS;
  CExpandableString root_;
  std::vector<CExpandableString> keyNames_;
  int32_t keyCreated_ = 0;
  CExpandableString secondPart_;
  CExpandableString objectId_;
  CExpandableString iniFile_;
  CExpandableString iniSection_;
  std::vector<std::unique_ptr<CEntryValue>> entries_;
};

// Deletes the key at root\path with everything below it: each subkey's tree
// in the order listed, stopping at the first that fails, then the key. A
// key that does not exist counts as deleted. The path is restored on return.
int DeleteKeyTree(const WString& root, CISStringList& path);
