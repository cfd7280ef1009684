/*
 * Supplies what a file list action needs to copy: the messages, the entries and the way an entry
 * joins the queue. Do runs the queue and then marks each entry with whether its target was
 * written; the uninstall record of a copy that ran depends on that mark, so WriteUninstall belongs
 * after Do.
 */
#include "copyfilesaction.h"

#include <new>

#include "errors.h"
#include "objecttypes.h"

namespace {

constexpr char16_t kSource[] = u"copyfilesaction";

}  // namespace

const CFileListAction::Kind& CCopyFilesAction::Messages() const {
  static const Kind kind{kMsgCopyEntryNoMemory, kMsgCopyListEmpty, kMsgCopyQueueNotOpened, kMsgCopyCallbackContext,
                         &CopyQueueCallback};
  return kind;
}

CInstallObject* CCopyFilesAction::MakeEntry(WView line, int& lineOk) {
  auto* entry = new (std::nothrow) CCopyFile(section_, uninstallOnly_);
  // When the allocation fails lineOk stays as the caller set it, and only the null result tells of
  // the failure.
  if (entry) lineOk = entry->SetFromLine(line);
  return entry;
}

int CCopyFilesAction::EnqueueEntry(CInstallObject* entry, HSPFILEQ queue) {
  CCopyFileEnqueueVisitor enqueue(queue);
  return enqueue.Visit(entry, kVisitAny);
}

int CCopyFilesAction::CommitFailed() { return ReportError(0, __LINE__, kSource, kMsgCopyCommitFailed); }

int CCopyFilesAction::Do() {
  QueueCommitContext commit;
  int r = RunQueue(commit);
  // Every entry is marked whatever RunQueue returned, by looking up its own expanded target in the
  // commit's context.
  for (auto& e : entries_) {
    auto* copy = static_cast<CCopyFile*>(e.get());
    copy->SetWritten(commit.Wrote(copy->Target()));
  }
  return r;
}

int CCopyFilesAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  return WriteEntries(uninstall, parent, uninstallOnly_ ? Type() : WString(kTypeDeleteFilesAction));
}

int CCopyFileEnqueueVisitor::Visit(CSElement* element, int32_t) {
  auto* entry = dynamic_cast<CCopyFile*>(element);
  return entry ? entry->Enqueue(queue_) : 1;
}
