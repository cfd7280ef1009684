// Jobs in the spool folder: records, ids, spooled bytes and cancels.
#include "job_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <plat/root.h>
#include <plat/text.h>

#include "../kernel/file_util.h"

namespace plat::spool {
namespace {

constexpr uint8_t kTag[4] = {'B', 'J', 'O', 'B'};
constexpr off_t kStateAt = 4;
constexpr size_t kFixed = 18;  // tag, state, printer id, owner length
constexpr uint32_t kLastId = 0x7FFFFFFF;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

bool KnownState(uint32_t s) { return s >= uint32_t(JobState::Spooling) && s <= uint32_t(JobState::Done); }

DWORD LastErrno() { return file::ErrnoError(errno); }

std::string SpoolPath(uint32_t id, const char* ext) { return root::Folder("spool") + "/" + std::to_string(id) + ext; }

// Holds an exclusive flock of a descriptor for a scope.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool WriteAll(int fd, const void* data, size_t size, off_t at) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}

uint32_t ReadState(int fd) {
  uint8_t b[4] = {};
  if (::pread(fd, b, 4, kStateAt) != 4) return 0;
  return Le32(b);
}

bool WriteState(int fd, JobState s) {
  std::vector<uint8_t> b;
  PutLe(b, uint32_t(s), 4);
  return WriteAll(fd, b.data(), b.size(), kStateAt);
}

// A new record file: the next id of the counter whose "<id>.job" does not
// exist yet (ids wrap after kLastId).
DWORD NewRecord(uint32_t* id, int* fd) {
  Fd counter(::open((root::Folder("spool") + "/jobs.id").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file::kNewFileMode));
  if (counter.get() < 0) return LastErrno();
  FileLock lock(counter.get());
  uint8_t b[4] = {};
  uint32_t next = ::pread(counter.get(), b, 4, 0) == 4 ? Le32(b) : 1;
  for (uint32_t tries = 0; tries < 1000; ++tries) {
    if (next == 0 || next > kLastId) next = 1;
    int f = ::open(SpoolPath(next, ".job").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, file::kNewFileMode);
    if (f < 0 && errno != EEXIST) return LastErrno();
    const uint32_t taken = next++;
    if (f < 0) continue;
    std::vector<uint8_t> n;
    PutLe(n, next, 4);
    if (!WriteAll(counter.get(), n.data(), 4, 0)) {
      const DWORD e = LastErrno();
      ::close(f);
      ::unlink(SpoolPath(taken, ".job").c_str());
      return e;
    }
    *id = taken;
    *fd = f;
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
  r.printerId = uint64_t(Le32(&b[8])) | uint64_t(Le32(&b[12])) << 32;
  for (size_t i = 0; i < n; ++i) r.owner.push_back(char16_t(b[kFixed + 2 * i] | b[kFixed + 2 * i + 1] << 8));
  *out = std::move(r);
  return true;
}

DWORD SpoolJob::Create(uint64_t printerId, std::u16string_view owner, std::unique_ptr<SpoolJob>* out) {
  uint32_t id = 0;
  int raw = -1;
  if (DWORD e = NewRecord(&id, &raw)) return e;
  Fd record(raw);
  const std::vector<uint8_t> bytes = EncodeJobRecord(JobRecord{JobState::Spooling, printerId, std::u16string(owner)});
  // A job that is not complete on disk must not be found: the record is
  // written before the bytes' file exists and both go on any failure.
  DWORD e = WriteAll(record.get(), bytes.data(), bytes.size(), 0) ? DWORD(ERROR_SUCCESS) : LastErrno();
  int data = -1;
  if (!e) {
    data = ::open(SpoolPath(id, ".spl").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, file::kTempFileMode);
    if (data < 0) e = LastErrno();
  }
  if (e) {
    ::unlink(SpoolPath(id, ".job").c_str());
    return e;
  }
  out->reset(new SpoolJob(id, record.release(), data));
  return ERROR_SUCCESS;
}

SpoolJob::~SpoolJob() {
  {
    FileLock lock(record_);
    // A cancel removed the names already; they may belong to nobody else.
    if (ReadState(record_) != uint32_t(JobState::Cancelled)) {
      WriteState(record_, JobState::Done);
      ::unlink(SpoolPath(id_, ".spl").c_str());
      ::unlink(SpoolPath(id_, ".job").c_str());
    }
  }
  ::close(data_);
  ::close(record_);
}

bool SpoolJob::Cancelled() const { return ReadState(record_) == uint32_t(JobState::Cancelled); }

DWORD SpoolJob::Append(const void* data, size_t size) {
  if (Cancelled()) return ERROR_CANCELLED;
  if (!WriteAll(data_, data, size, off_t(size_))) return LastErrno();
  size_ += size;
  return ERROR_SUCCESS;
}

DWORD SpoolJob::BeginOutput() {
  FileLock lock(record_);
  if (ReadState(record_) != uint32_t(JobState::Spooling)) return ERROR_CANCELLED;
  return WriteState(record_, JobState::Printing) ? DWORD(ERROR_SUCCESS) : LastErrno();
}

DWORD SpoolJob::Read(uint64_t offset, void* buffer, size_t size, size_t* got) const {
  *got = 0;
  if (offset >= size_) return ERROR_SUCCESS;
  if (size > size_ - offset) size = size_t(size_ - offset);
  for (;;) {
    ssize_t n = ::pread(data_, buffer, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastErrno();
    if (n == 0) return ERROR_HANDLE_EOF;  // the spool file lost bytes it had
    *got = size_t(n);
    return ERROR_SUCCESS;
  }
}

DWORD CancelJob(uint32_t id, uint64_t printerId, std::u16string_view caller, bool admin) {
  if (id == 0 || id > kLastId) return ERROR_INVALID_PARAMETER;
  Fd record(::open(SpoolPath(id, ".job").c_str(), O_RDWR | O_CLOEXEC));
  if (record.get() < 0) return errno == ENOENT ? DWORD(ERROR_INVALID_PARAMETER) : LastErrno();
  FileLock lock(record.get());
  std::vector<uint8_t> bytes(kFixed + 2 * 0xFFFF);
  ssize_t n = ::pread(record.get(), bytes.data(), bytes.size(), 0);
  bytes.resize(n > 0 ? size_t(n) : 0);
  JobRecord r;
  if (!DecodeJobRecord(bytes, &r) || r.printerId != printerId) return ERROR_INVALID_PARAMETER;
  if (r.state != JobState::Spooling && r.state != JobState::Printing) return ERROR_INVALID_PARAMETER;
  if (!admin && !EqualNoCase(r.owner, caller)) return ERROR_ACCESS_DENIED;
  if (!WriteState(record.get(), JobState::Cancelled)) return LastErrno();
  ::unlink(SpoolPath(id, ".spl").c_str());
  ::unlink(SpoolPath(id, ".job").c_str());
  return ERROR_SUCCESS;
}

}  // namespace plat::spool
