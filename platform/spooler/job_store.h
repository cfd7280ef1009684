// Jobs in the machine's spool folder.
//
// A job is two files of spool/: "<id>.job", its record, and "<id>.spl", its
// bytes, and from the end of its document on, its journal "<id>.jnl"
// (journal.h). The process that writes the document keeps them open and
// holds a shared flock of the spool file for the job's life, so a job whose
// writer died is known by an exclusive flock that succeeds. Any process may
// cancel a job: it marks the record and removes the record and the spool
// file, so the writer sees the mark through its own descriptor. Changes of
// the state run under an exclusive flock of the record, so a cancel and the
// start of output never cross.
//
// Jobs whose writers died are reaped when a job starts: one that was still
// spooling is removed; one whose document had ended is left to the next
// delivery to its port, which takes it over (SpoolJob::Adopt) and sends it
// before its own job.
//
// Record (little-endian): bytes 0-3 "BJOB", 4-7 the state, 8-15 the
// printer's id, 16-17 the owner's length in UTF-16 units, then the owner's
// name (UTF-16LE). Job ids come from the counter in "jobs.id" (4 bytes,
// little-endian: the next id), taken under its flock; an id whose record,
// spool file or journal name is taken is passed over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nt/base.h>

#include "journal.h"

namespace plat::spool {

// Spooling until the document ends, Complete while the job waits for its
// port, Printing once its output began.
enum class JobState : uint32_t { Spooling = 1, Printing = 2, Cancelled = 3, Done = 4, Complete = 5 };

struct JobRecord {
  JobState state = JobState::Spooling;
  uint64_t printerId = 0;
  std::u16string owner;
};

std::vector<uint8_t> EncodeJobRecord(const JobRecord& r);
// False for bytes that are no record (short, wrong tag, unknown state).
bool DecodeJobRecord(const std::vector<uint8_t>& bytes, JobRecord* out);

// The writer's side of a job. Destruction closes the files and removes what
// is left of the job; a journal whose output began stays until the port is
// whole again (Delivered).
class SpoolJob {
 public:
  static DWORD Create(uint64_t printerId, std::u16string_view owner, std::unique_ptr<SpoolJob>* out);
  // Takes over the job `id` whose writer died. ERROR_BUSY while its writer
  // (or another taker) lives, ERROR_FILE_NOT_FOUND when it has no record or
  // spool file. The job is deliverable() when its document had ended and
  // its spool file is whole; else it only goes.
  static DWORD Adopt(uint32_t id, std::unique_ptr<SpoolJob>* out);
  ~SpoolJob();
  SpoolJob(const SpoolJob&) = delete;
  SpoolJob& operator=(const SpoolJob&) = delete;

  uint32_t id() const { return id_; }
  // The bytes spooled so far.
  uint64_t size() const { return size_; }
  bool Cancelled() const;
  bool deliverable() const { return deliverable_; }
  const Journal& journal() const { return journal_; }
  // Adds the bytes at the end; ERROR_CANCELLED once the job is cancelled.
  DWORD Append(const void* data, size_t size);
  // From now on the bytes go to `port` instead of the spool file: a file
  // port the job holds, which is cut back should the job stop, so the
  // bytes need no second copy. They count in the size all the same.
  using Sink = std::function<DWORD(const void* data, size_t size)>;
  void SendTo(Sink port) { sink_ = std::move(port); }
  // The document ended: the journal (port and target given, the size the
  // job's) is written and the job waits for its port. ERROR_CANCELLED when
  // a cancel came first. A job whose pages went out already (BeginPages)
  // keeps its journal: its size is set and the job stays printing.
  DWORD Seal(Journal j);
  // The job's pages go out while its document is still open: its journal
  // (port and target given, the start `start`) is written before the first
  // byte, and the job stays spooling, so a writer that dies before the end
  // of its document never has the job sent again. ERROR_CANCELLED when a
  // cancel came first.
  DWORD BeginPages(Journal j, uint64_t start);
  bool pagesOut() const { return pagesOut_; }
  // To printing; ERROR_CANCELLED when a cancel came first.
  DWORD BeginOutput();
  // Where the output begins, recorded before its first byte goes.
  DWORD MarkStart(uint64_t start);
  // The port holds the whole job, or none of it again: the journal goes.
  void Delivered();
  // A job taken over that could not go now stays as it is for the next
  // delivery to its port.
  void KeepForLater() { keep_ = true; }
  // The spool file, for copies that stay in the kernel.
  int spoolFd() const { return data_; }
  // Up to `size` bytes of the job from `offset`; *got is 0 at the end.
  DWORD Read(uint64_t offset, void* buffer, size_t size, size_t* got) const;

 private:
  SpoolJob(uint32_t id, int record, int data);
  uint32_t id_;
  int record_, data_;
  const uint8_t* view_ = nullptr;  // the record's first page, mapped shared
  uint64_t size_ = 0;
  bool journaled_ = false, deliverable_ = false, keep_ = false, pagesOut_ = false;
  Journal journal_;
  Sink sink_;
};

// Cancels the job `id` of the printer `printerId` for `caller` (the job's
// owner, or anyone when `admin`). ERROR_INVALID_PARAMETER when there is no
// such job of that printer, or it has ended; ERROR_ACCESS_DENIED for
// another user's job.
DWORD CancelJob(uint32_t id, uint64_t printerId, std::u16string_view caller, bool admin);

}  // namespace plat::spool
