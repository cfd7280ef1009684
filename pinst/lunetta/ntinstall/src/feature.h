// Features and Products: install objects whose numbered keys list further
// features and actions.
#pragma once

#include "installobject.h"

class CFeature : public virtual CInstallObject, public virtual CSTree {
 public:
  CFeature(WView section, WView type, bool optional) : CInstallObject(section, type, optional) {}
  ~CFeature() override = default;

  // The common keys, ReverseOrderForUninstall, then the child list: each
  // child is made by its Type and read.
  int ReadFromCfg(CCfgFile& script) override;
  // Written only when a child linked itself in or there is a symbol group;
  // the list is reversed first unless the script said otherwise.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Do() override { return 1; }
  int Accept(CSVisitor& visitor) override { return CSTree::Accept(visitor); }
  int Trace() override { return CInstallObject::Trace(); }

  bool ReverseForUninstall() const { return reverseForUninstall_; }

 private:
  // The feature whose child list is being read when this one's is: a child
  // list that names a section on that chain (a loop), or a chain deeper
  // than any script needs, is refused instead of read without end.
  bool OnReadingChain(WView section, int* depth) const;

  bool reverseForUninstall_ = true;
  const CFeature* readingParent_ = nullptr;
};
