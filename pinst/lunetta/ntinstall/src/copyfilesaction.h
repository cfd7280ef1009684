// The copy action: copies its list of files in one commit of the setup
// queue and, in an install run, records a delete action for what it copied.
#pragma once

#include "copyfile.h"
#include "filelistaction.h"

class CCopyFilesAction : public CFileListAction {
 public:
  CCopyFilesAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CFileListAction(section, type, optional) {}

  int Do() override;
  // A copy that ran becomes a DeleteFilesAction of its targets; one marked
  // ",uninstall" keeps its lines and type, so the uninstall run copies.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;

 protected:
  const Kind& Messages() const override;
  CInstallObject* MakeEntry(WView line, int& lineOk) override;
  int EnqueueEntry(CInstallObject* entry, HSPFILEQ queue) override;
  int CommitFailed() override;
};

// Hands each copy entry it visits to the queue.
class CCopyFileEnqueueVisitor : public CSVisitor {
 public:
  explicit CCopyFileEnqueueVisitor(HSPFILEQ queue) : queue_(queue) {}
  int Visit(CSElement* element, int32_t kind) override;

 private:
  HSPFILEQ queue_;
};
