// The delete action: deletes its list of files in one commit of the setup
// queue; a file that cannot be deleted is skipped.
#pragma once

#include "copyfile.h"
#include "filelistaction.h"

class CDeleteFilesAction : public CFileListAction {
 public:
  CDeleteFilesAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CFileListAction(section, type, optional) {}

  int Do() override;
  // Only the lines of an uninstall-only action are recorded, with its type.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;

 protected:
  const Kind& Messages() const override;
  CInstallObject* MakeEntry(WView line, int& lineOk) override;
  int EnqueueEntry(CInstallObject* entry, HSPFILEQ queue) override;
};

class CDeleteFileEnqueueVisitor : public CSVisitor {
 public:
  explicit CDeleteFileEnqueueVisitor(HSPFILEQ queue) : queue_(queue) {}
  int Visit(CSElement* element, int32_t kind) override;

 private:
  HSPFILEQ queue_;
};
