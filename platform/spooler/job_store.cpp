// Jobs in the spool folder: records, ids, spooled bytes, cancels, and the
// reaping of jobs whose writers died.
#include "job_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <plat/root.h>
#include <plat/text.h>

#include "../kernel/file_util.h"
#include "spool_folder.h"

namespace plat::spool {
namespace {

constexpr uint8_t kTag[4] = {'B', 'J', 'O', 'B'};
constexpr off_t kStateAt = 4;
constexpr size_t kFixed = 18;  // tag, state, printer id, owner length
constexpr uint32_t kLastId = 0x7FFFFFFF;
constexpr size_t kViewSize = 4096;  // the state lies in the record's first page

bool KnownState(uint32_t s) { return s >= uint32_t(JobState::Spooling) && s <= uint32_t(JobState::Complete); }

uint32_t ReadState(int fd) {
  uint8_t b[4] = {};
  if (::pread(fd, b, 4, kStateAt) != 4) return 0;
  return Le32(b);
}

bool WriteState(int fd, JobState s) {
  std::vector<uint8_t> b;
  PutLe(b, uint32_t(s), 4);
  return WriteAt(fd, b.data(), b.size(), kStateAt);
}

bool ReadRecord(int fd, JobRecord* r) { return DecodeJobRecord(ReadHead(fd, kFixed + 2 * 0xFFFF), r); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Names that are not plain files (a planted link, say) are no jobs' and
// are never removed.
bool ForeignName(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void RemoveJobFiles(uint32_t id) {
  ::unlink(SpoolPath(id, ".spl").c_str());
  ::unlink(SpoolPath(id, ".job").c_str());
}

// The exclusive flock of a job's spool file, taken when its writer (and any
// taker) is gone; false while one lives. `fd` is open on the spool file.
bool WriterGone(int fd) {
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

// A job whose document ended waits for its port: the journal's and the
// spool file's sizes agree.
bool Deliverable(JobState state, const Journal& j, int data) {
  struct stat st;
  return (state == JobState::Complete || state == JobState::Printing) && ::fstat(data, &st) == 0 &&
         uint64_t(st.st_size) == j.size;
}

// Removes the job `id` when its writer died before its document ended (or
// it cannot be delivered); a deliverable one stays for its port. A journal
// whose output began stays too, until its port is cut back.
void ReapJob(uint32_t id) {
  if (ForeignName(SpoolPath(id, ".job")) || ForeignName(SpoolPath(id, ".spl")) || ForeignName(SpoolPath(id, ".jnl")))
    return;
  Fd data(file::OpenOwnFile(SpoolPath(id, ".spl"), O_RDONLY, 0));
  if (data.get() >= 0 && !WriterGone(data.get())) return;
  Fd record(file::OpenOwnFile(SpoolPath(id, ".job"), O_RDWR, 0));
  JobRecord r;
  Journal j;
  const bool journaled = ReadJournal(id, &j) == ERROR_SUCCESS;
  if (record.get() >= 0 && data.get() >= 0 && ReadRecord(record.get(), &r) && journaled &&
      Deliverable(r.state, j, data.get()))
    return;
  if (!journaled || !j.started()) RemoveJournal(id);
  RemoveJobFiles(id);
}

// Journals left by jobs that are gone: one whose output never began goes.
void ReapJournal(uint32_t id) {
  if (Exists(SpoolPath(id, ".job")) || ForeignName(SpoolPath(id, ".jnl"))) return;
  Journal j;
  if (ReadJournal(id, &j) != ERROR_SUCCESS || !j.started()) RemoveJournal(id);
}

void ReapDeadJobs() {
  for (const std::string& name : SpoolNames()) {
    if (uint32_t id = SpoolId(name, ".job")) ReapJob(id);
    else if (uint32_t jid = SpoolId(name, ".jnl")) ReapJournal(jid);
  }
}

// A new job: the next id of the counter whose names are all free, its
// record and its spool file made exclusively, and the spool file's shared
// flock taken, all under the counter's flock, so a reaper (which runs under
// it too) never finds a job half made.
DWORD NewJob(const std::vector<uint8_t>& record, uint32_t* id, int* recordFd, int* dataFd) {
  Fd counter(file::OpenOwnFile(root::Folder("spool") + "/jobs.id", O_RDWR | O_CREAT, file::kNewFileMode));
  if (counter.get() < 0) return SpoolErrno();
  FileLock lock(counter.get());
  ReapDeadJobs();
  uint8_t b[4] = {};
  uint32_t next = ::pread(counter.get(), b, 4, 0) == 4 ? Le32(b) : 1;
  for (uint32_t tries = 0; tries < kLastId; ++tries) {
    if (next == 0 || next > kLastId) next = 1;
    const uint32_t taken = next++;
    if (Exists(SpoolPath(taken, ".jnl"))) continue;
    Fd rec(file::OpenOwnFile(SpoolPath(taken, ".job"), O_RDWR | O_CREAT | O_EXCL, file::kNewFileMode));
    if (rec.get() < 0 && errno != EEXIST) return SpoolErrno();
    if (rec.get() < 0) continue;
    Fd data(file::OpenOwnFile(SpoolPath(taken, ".spl"), O_RDWR | O_CREAT | O_EXCL, file::kTempFileMode));
    DWORD e = data.get() < 0 ? SpoolErrno() : DWORD(ERROR_SUCCESS);
    if (!e && ::flock(data.get(), LOCK_SH) != 0) e = SpoolErrno();
    // A job that is not whole on disk must not be found: the record is
    // written before the counter moves, and both names go on any failure.
    if (!e && !WriteAt(rec.get(), record.data(), record.size(), 0)) e = SpoolErrno();
    std::vector<uint8_t> n;
    PutLe(n, next, 4);
    if (!e && !WriteAt(counter.get(), n.data(), 4, 0)) e = SpoolErrno();
    if (e) {
      if (data.get() >= 0) ::unlink(SpoolPath(taken, ".spl").c_str());
      ::unlink(SpoolPath(taken, ".job").c_str());
      // A name someone else holds (a link, say) is passed over, untouched.
      if (e == ERROR_FILE_EXISTS) continue;
      return e;
    }
    *id = taken;
    *recordFd = rec.release();
    *dataFd = data.release();
    return ERROR_SUCCESS;
  }
  return ERROR_NO_MORE_ITEMS;
}

}  // namespace

std::vector<uint8_t> EncodeJobRecord(const JobRecord& r) {
  std::vector<uint8_t> b(kTag, kTag + 4);
  PutLe(b, uint32_t(r.state), 4);
  PutLe(b, r.printerId, 8);
  const size_t n = r.owner.size() > 0xFFFF ? 0xFFFF : r.owner.size();
  PutLe(b, n, 2);
  for (size_t i = 0; i < n; ++i) PutLe(b, r.owner[i], 2);
  return b;
}

bool DecodeJobRecord(const std::vector<uint8_t>& b, JobRecord* out) {
  if (b.size() < kFixed || !std::equal(kTag, kTag + 4, b.begin())) return false;
  const uint32_t state = Le32(&b[4]);
  if (!KnownState(state)) return false;
  const size_t n = size_t(b[16]) | size_t(b[17]) << 8;
  if (b.size() < kFixed + 2 * n) return false;
  JobRecord r;
  r.state = JobState(state);
  r.printerId = Le64(&b[8]);
  for (size_t i = 0; i < n; ++i) r.owner.push_back(char16_t(b[kFixed + 2 * i] | b[kFixed + 2 * i + 1] << 8));
  *out = std::move(r);
  return true;
}

SpoolJob::SpoolJob(uint32_t id, int record, int data) : id_(id), record_(record), data_(data) {
  // A record too short to hold the state (a damaged one) is read through
  // its descriptor: a mapped page past the end of a file faults.
  struct stat st;
  if (::fstat(record_, &st) != 0 || st.st_size < off_t(kStateAt + 4)) return;
  void* view = ::mmap(nullptr, kViewSize, PROT_READ, MAP_SHARED, record_, 0);
  if (view != MAP_FAILED) view_ = static_cast<const uint8_t*>(view);
}

DWORD SpoolJob::Create(uint64_t printerId, std::u16string_view owner, std::unique_ptr<SpoolJob>* out) {
  const std::vector<uint8_t> bytes = EncodeJobRecord(JobRecord{JobState::Spooling, printerId, std::u16string(owner)});
  uint32_t id = 0;
  int record = -1, data = -1;
  if (DWORD e = NewJob(bytes, &id, &record, &data)) return e;
  out->reset(new SpoolJob(id, record, data));
  return ERROR_SUCCESS;
}

DWORD SpoolJob::Adopt(uint32_t id, std::unique_ptr<SpoolJob>* out) {
  Fd data(file::OpenOwnFile(SpoolPath(id, ".spl"), O_RDONLY, 0));
  Fd record(file::OpenOwnFile(SpoolPath(id, ".job"), O_RDWR, 0));
  if (data.get() < 0 || record.get() < 0) return ERROR_FILE_NOT_FOUND;
  if (!WriterGone(data.get())) return ERROR_BUSY;
  std::unique_ptr<SpoolJob> job(new SpoolJob(id, record.release(), data.release()));
  JobRecord r;
  job->journaled_ = ReadJournal(id, &job->journal_) == ERROR_SUCCESS;
  if (job->journaled_ && ReadRecord(job->record_, &r) && Deliverable(r.state, job->journal_, job->data_)) {
    job->deliverable_ = true;
    job->size_ = job->journal_.size;
  }
  *out = std::move(job);
  return ERROR_SUCCESS;
}

SpoolJob::~SpoolJob() {
  if (!keep_) {
    FileLock lock(record_);
    if (journaled_ && !journal_.started()) RemoveJournal(id_);
    // A cancel removed the names already; they may belong to nobody else.
    if (ReadState(record_) != uint32_t(JobState::Cancelled)) {
      WriteState(record_, JobState::Done);
      RemoveJobFiles(id_);
    }
  }
  if (view_) ::munmap(const_cast<uint8_t*>(view_), kViewSize);
  ::close(data_);
  ::close(record_);
}

bool SpoolJob::Cancelled() const {
  if (!view_) return ReadState(record_) == uint32_t(JobState::Cancelled);
  // One aligned word that a cancel writes once.
  const uint32_t word = __atomic_load_n(reinterpret_cast<const uint32_t*>(view_ + kStateAt), __ATOMIC_ACQUIRE);
  uint8_t b[4];
  std::memcpy(b, &word, 4);
  return Le32(b) == uint32_t(JobState::Cancelled);
}

DWORD SpoolJob::Append(const void* data, size_t size) {
  if (Cancelled()) return ERROR_CANCELLED;
  if (sink_) {
    if (DWORD e = sink_(data, size)) return e;
  } else if (!WriteAt(data_, data, size, size_)) {
    return SpoolErrno();
  }
  size_ += size;
  return ERROR_SUCCESS;
}

DWORD SpoolJob::Seal(Journal j) {
  FileLock lock(record_);
  if (ReadState(record_) != uint32_t(JobState::Spooling)) return ERROR_CANCELLED;
  if (pagesOut_) {
    // The size first: a writer that dies before the state changes left a
    // job that is still spooling, whose output is only taken back.
    if (DWORD e = SetJournalSize(id_, size_)) return e;
    journal_.size = size_;
    return WriteState(record_, JobState::Printing) ? DWORD(ERROR_SUCCESS) : SpoolErrno();
  }
  j.size = size_;
  j.start = kNotStarted;
  if (DWORD e = WriteJournal(id_, j)) return e;
  journaled_ = true;
  journal_ = std::move(j);
  return WriteState(record_, JobState::Complete) ? DWORD(ERROR_SUCCESS) : SpoolErrno();
}

DWORD SpoolJob::BeginPages(Journal j, uint64_t start) {
  FileLock lock(record_);
  if (ReadState(record_) != uint32_t(JobState::Spooling)) return ERROR_CANCELLED;
  j.size = 0;
  j.start = start;
  if (DWORD e = WriteJournal(id_, j)) return e;
  journaled_ = true;
  pagesOut_ = true;
  journal_ = std::move(j);
  return ERROR_SUCCESS;
}

DWORD SpoolJob::BeginOutput() {
  FileLock lock(record_);
  const uint32_t state = ReadState(record_);
  if (state != uint32_t(JobState::Complete) && state != uint32_t(JobState::Printing)) return ERROR_CANCELLED;
  return WriteState(record_, JobState::Printing) ? DWORD(ERROR_SUCCESS) : SpoolErrno();
}

DWORD SpoolJob::MarkStart(uint64_t start) {
  // Counted as begun before the write, so a failed write is never taken
  // for an output that did not begin.
  journal_.start = start;
  return SetJournalStart(id_, start);
}

void SpoolJob::Delivered() {
  if (!journaled_) return;
  RemoveJournal(id_);
  journaled_ = false;
}

DWORD SpoolJob::Read(uint64_t offset, void* buffer, size_t size, size_t* got) const {
  *got = 0;
  if (offset >= size_) return ERROR_SUCCESS;
  if (size > size_ - offset) size = size_t(size_ - offset);
  for (;;) {
    ssize_t n = ::pread(data_, buffer, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SpoolErrno();
    if (n == 0) return ERROR_HANDLE_EOF;  // the spool file lost bytes it had
    *got = size_t(n);
    return ERROR_SUCCESS;
  }
}

DWORD CancelJob(uint32_t id, uint64_t printerId, std::u16string_view caller, bool admin) {
  if (id == 0 || id > kLastId) return ERROR_INVALID_PARAMETER;
  Fd record(file::OpenOwnFile(SpoolPath(id, ".job"), O_RDWR, 0));
  if (record.get() < 0) return errno == ENOENT ? DWORD(ERROR_INVALID_PARAMETER) : SpoolErrno();
  FileLock lock(record.get());
  JobRecord r;
  if (!ReadRecord(record.get(), &r) || r.printerId != printerId) return ERROR_INVALID_PARAMETER;
  if (r.state != JobState::Spooling && r.state != JobState::Complete && r.state != JobState::Printing)
    return ERROR_INVALID_PARAMETER;
  if (!admin && !EqualNoCase(r.owner, caller)) return ERROR_ACCESS_DENIED;
  if (!WriteState(record.get(), JobState::Cancelled)) return SpoolErrno();
  // The journal stays: the port it names may hold part of the job, which
  // only the holder of the port's lock may take back.
  RemoveJobFiles(id);
  return ERROR_SUCCESS;
}

}  // namespace plat::spool
