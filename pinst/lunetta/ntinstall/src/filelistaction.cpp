/*
 * Turns the numbered lines of a section into entries and carries them out through one setup file
 * queue. The derived class parses a line, enqueues an entry and supplies the messages and the
 * callback, while the order of steps is fixed here. All entries are enqueued before anything is
 * committed. The same walk over the entries, with another visitor, writes their uninstall lines.
 */
#include "filelistaction.h"

#include "cfgfile.h"
#include "controller.h"
#include "errors.h"
#include "log.h"

namespace {

constexpr char16_t kSource[] = u"filelistaction";

// Releases what a queue run set up, on every path.
struct QueueGuard {
  HSPFILEQ queue = INVALID_HANDLE_VALUE;
  PVOID context = nullptr;
  // The members start at values that mean "not acquired", so an early return releases just what
  // was set up by then.
  ~QueueGuard() {
    if (context) SetupTermDefaultQueueCallback(context);
    if (queue != INVALID_HANDLE_VALUE) SetupCloseFileQueue(queue);
  }
};

// EnqueueEntry is protected, so this class cannot call it. It gets a function pointer instead,
// made from a lambda inside a member function, which has that access.
class CEnqueueVisitor : public CSVisitor {
 public:
  using Enqueue = int (*)(void* self, CInstallObject* entry, HSPFILEQ queue);
  CEnqueueVisitor(HSPFILEQ queue, void* self, Enqueue enqueue) : queue_(queue), self_(self), enqueue_(enqueue) {}
  int Visit(CSElement* element, int32_t) override {
    auto* entry = dynamic_cast<CInstallObject*>(element);
    return entry ? enqueue_(self_, entry, queue_) : 1;
  }

 private:
  HSPFILEQ queue_;
  void* self_;
  Enqueue enqueue_;
};

}  // namespace

int CFileListAction::ReadFromCfg(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  for (int32_t n = 0;; ++n) {
    WString line;
    script.ReadIndexedKey(section_, n, line, u"");
    if (line.empty()) return 1;
    int lineOk = 1;
    CInstallObject* entry = MakeEntry(line, lineOk);
    if (!entry) return ReportError(0, __LINE__, kSource, Messages().noMemory);
    // The list takes ownership before lineOk is checked, so the entry of a bad line is freed along
    // with the action.
    entries_.emplace_back(entry);
    if (!lineOk) return 0;
  }
}

int CFileListAction::WalkEntries(CSVisitor& visitor) {
  // A failure does not stop the walk, so the entries after it are still offered and can report
  // their own errors.
  int r = 1;
  for (auto& entry : entries_)
    if (!visitor.Visit(entry.get(), kVisitAny)) r = 0;
  return r;
}

int CFileListAction::RunQueue(QueueCommitContext& commit) {
  const Kind& kind = Messages();
  if (entries_.empty()) return ReportError(0, __LINE__, kSource, kind.emptyList, section_);
  QueueGuard guard;
  guard.queue = SetupOpenFileQueue();
  if (guard.queue == INVALID_HANDLE_VALUE) return ReportError(0, __LINE__, kSource, kind.noQueue);
  guard.context = SetupInitDefaultQueueCallback(nullptr);
  if (!guard.context) return ReportError(0, __LINE__, kSource, kind.noCallbackContext);
  // The callback receives commit as its context, so the default callback's context has to travel
  // inside it.
  commit.defaultContext = guard.context;
  CEnqueueVisitor enqueue(guard.queue, this, [](void* self, CInstallObject* entry, HSPFILEQ queue) {
    return static_cast<CFileListAction*>(self)->EnqueueEntry(entry, queue);
  });
  // A refused entry has been reported: nothing of the list is committed.
  if (!WalkEntries(enqueue)) return 0;
  if (!SetupCommitFileQueueW(nullptr, guard.queue, kind.callback, &commit)) return CommitFailed();
  // With TRUE for scan-only, this only checks whether a reboot is needed and prompts nobody. It
  // needs the queue still open, which the guard ensures until return.
  if (SetupPromptReboot(guard.queue, nullptr, TRUE) == SPFILEQ_REBOOT_RECOMMENDED) {
    if (CController* controller = GetController()) controller->SetRebootNeeded();
  }
  return 1;
}

int CFileListAction::WriteEntries(CCfgFile& uninstall, CInstallObject* parent, WView type) {
  CInstallObjectWriteUninstallVisitor write(uninstall, this, kVisitAny);
  if (!WalkEntries(write)) return 0;
  return WriteUninstallRecord(uninstall, parent, type);
}

int CFileListAction::Trace() {
  int r = CInstallObject::Trace();
  for (auto& entry : entries_) r = entry->Trace();
  return r;
}
