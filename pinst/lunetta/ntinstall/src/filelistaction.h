// What the copy and the delete action share: a list of entries read from the
// numbered lines of the action's section and committed through one setup
// file queue.
#pragma once

#include <nt/setup.h>

#include <memory>
#include <vector>

#include "installobject.h"
#include "messageids.h"
#include "queuecallback.h"

class CFileListAction : public CInstallAction {
 public:
  CFileListAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  int ReadFromCfg(CCfgFile& script) override;
  int Trace() override;

  const std::vector<std::unique_ptr<CInstallObject>>& Entries() const { return entries_; }

 protected:
  // What differs between the kinds.
  struct Kind {
    MessageId<0> noMemory;
    MessageId<1> emptyList;
    MessageId<0> noQueue;
    MessageId<0> noCallbackContext;
    PSP_FILE_CALLBACK_W callback;
  };
  virtual const Kind& Messages() const = 0;
  // A new entry filled from the line (null when memory runs out).
  virtual CInstallObject* MakeEntry(WView line, int& lineOk) = 0;
  // Hands one entry to the queue.
  virtual int EnqueueEntry(CInstallObject* entry, HSPFILEQ queue) = 0;
  // A failed commit (the copy action reports it).
  virtual int CommitFailed() { return 0; }

  // Every entry is offered in order; one that fails fails the walk.
  int WalkEntries(CSVisitor& visitor);
  // Queues every entry and commits; commit receives the targets written.
  int RunQueue(QueueCommitContext& commit);
  // The entries' lines, then the record with that type.
  int WriteEntries(CCfgFile& uninstall, CInstallObject* parent, WView type);

  std::vector<std::unique_ptr<CInstallObject>> entries_;
};
