/*
 * Supplies what a file list action needs to delete: the messages, the entries and the way an entry
 * joins the queue. Unlike a copy, nothing is marked after the commit, so the context in Do lives
 * only for the run.
 */
#include "deletefilesaction.h"

#include <new>

#include "errors.h"

const CFileListAction::Kind& CDeleteFilesAction::Messages() const {
  static const Kind kind{kMsgDeleteEntryNoMemory, kMsgDeleteListEmpty, kMsgDeleteQueueNotOpened,
                         kMsgDeleteCallbackContext, &DeleteQueueCallback};
  return kind;
}

CInstallObject* CDeleteFilesAction::MakeEntry(WView line, int& lineOk) {
  auto* entry = new (std::nothrow) CDeleteFile(section_, uninstallOnly_);
  if (entry) lineOk = entry->SetFromLine(line);
  return entry;
}

int CDeleteFilesAction::EnqueueEntry(CInstallObject* entry, HSPFILEQ queue) {
  CDeleteFileEnqueueVisitor enqueue(queue);
  return enqueue.Visit(entry, kVisitAny);
}

int CDeleteFilesAction::Do() {
  QueueCommitContext commit;
  return RunQueue(commit);
}

int CDeleteFilesAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  return WriteEntries(uninstall, parent, Type());
}

int CDeleteFileEnqueueVisitor::Visit(CSElement* element, int32_t) {
  // An element of another type is passed over with 1, so it does not count as a failure.
  auto* entry = dynamic_cast<CDeleteFile*>(element);
  return entry ? entry->Enqueue(queue_) : 1;
}
