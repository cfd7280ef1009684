// Jobs in the machine's spool folder.
//
// A job is two files of spool/: "<id>.job", its record, and "<id>.spl", its
// bytes. The process that writes the document keeps both open. Any process
// may cancel a job: it marks the record and removes both names, so the
// writer sees the mark through its own descriptor and nothing of the job is
// left to find. Changes of the state run under an exclusive flock of the
// record, so a cancel and the start of output never cross.
//
// Record (little-endian): bytes 0-3 "BJOB", 4-7 the state, 8-15 the
// printer's id, 16-17 the owner's length in UTF-16 units, then the owner's
// name (UTF-16LE). Job ids come from the counter in "jobs.id" (4 bytes,
// little-endian: the next id), taken under its flock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nt/base.h>

namespace plat::spool {

enum class JobState : uint32_t { Spooling = 1, Printing = 2, Cancelled = 3, Done = 4 };

struct JobRecord {
  JobState state = JobState::Spooling;
  uint64_t printerId = 0;
  std::u16string owner;
};

std::vector<uint8_t> EncodeJobRecord(const JobRecord& r);
// False for bytes that are no record (short, wrong tag, unknown state).
bool DecodeJobRecord(const std::vector<uint8_t>& bytes, JobRecord* out);

// The writer's side of a job. Destruction closes the files and removes what
// is left of the job.
class SpoolJob {
 public:
  static DWORD Create(uint64_t printerId, std::u16string_view owner, std::unique_ptr<SpoolJob>* out);
  ~SpoolJob();
  SpoolJob(const SpoolJob&) = delete;
  SpoolJob& operator=(const SpoolJob&) = delete;

  uint32_t id() const { return id_; }
  bool Cancelled() const;
  // Adds the bytes at the end; ERROR_CANCELLED once the job is cancelled.
  DWORD Append(const void* data, size_t size);
  // Spooling to printing; ERROR_CANCELLED when a cancel came first.
  DWORD BeginOutput();
  // Up to `size` bytes of the job from `offset`; *got is 0 at the end.
  DWORD Read(uint64_t offset, void* buffer, size_t size, size_t* got) const;

 private:
  SpoolJob(uint32_t id, int record, int data) : id_(id), record_(record), data_(data) {}
  uint32_t id_;
  int record_, data_;
  uint64_t size_ = 0;
};

// Cancels the job `id` of the printer `printerId` for `caller` (the job's
// owner, or anyone when `admin`). ERROR_INVALID_PARAMETER when there is no
// such job of that printer, or it has ended; ERROR_ACCESS_DENIED for
// another user's job.
DWORD CancelJob(uint32_t id, uint64_t printerId, std::u16string_view caller, bool admin);

}  // namespace plat::spool
