// INI files on disk. Every call locks the file through a companion lock file
// in the root's locks folder (shared to read, exclusive to write), named
// after the upper-cased Windows path, so every spelling of one path takes one
// lock. A write builds the new text in a temporary file beside the old one
// and renames it over it: a reader sees the old file or the new one, never a
// part.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include <plat/root.h>
#include <plat/text.h>

#include "../kernel/file_util.h"
#include "ini_store.h"

namespace plat::ini::file {
namespace {

// The locks folder of the current root, made once.
std::string LockFolder() {
  static std::mutex mu;
  static uint64_t generation = 0;
  static std::string folder;
  std::lock_guard<std::mutex> lock(mu);
  if (generation != root::Generation()) {
    generation = root::Generation();
    folder = root::Folder("locks");
  }
  return folder;
}

std::string LockPath(const std::u16string& file) {
  std::string dir = LockFolder();
  if (dir.empty()) return {};
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : ToUtf8(UpperCase(file))) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, "/ini-%016llx.lock", static_cast<unsigned long long>(h));
  return dir + name;
}

class Lock {
 public:
  Lock(const std::string& path, int op) {
    if (path.empty()) return;
    fd_ = plat::file::OpenOwnFile(path, O_RDWR | O_CREAT, plat::file::kNewFileMode);
    if (fd_ < 0) return;
    int r;
    while ((r = ::flock(fd_, op)) != 0 && errno == EINTR) {
    }
    ok_ = r == 0;
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);  // drops the lock
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

DWORD FromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// The file's bytes; a missing file reads as empty with *exists false.
DWORD Slurp(const std::string& host, std::string* bytes, bool* exists, struct stat* st) {
  bytes->clear();
  *exists = false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? DWORD(ERROR_SUCCESS) : FromErrno(errno);
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ERROR_READ_FAULT;
    }
    if (n == 0) break;
    bytes->append(buf, size_t(n));
  }
  ::close(fd);
  *exists = true;
  return ERROR_SUCCESS;
}

DWORD Replace(const std::string& host, const std::string& text, const struct stat* old) {
  std::string tmp;
  int fd = plat::file::CreateTempBeside(host, plat::file::kNewFileMode, &tmp);
  if (fd < 0) return FromErrno(errno);
  if (old) ::fchmod(fd, old->st_mode & 07777);
  size_t at = 0;
  DWORD e = ERROR_SUCCESS;
  while (at < text.size()) {
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e = n < 0 ? FromErrno(errno) : DWORD(ERROR_WRITE_FAULT);
      break;
    }
    at += size_t(n);
  }
  if (::close(fd) != 0 && !e) e = FromErrno(errno);
  if (!e && ::rename(tmp.c_str(), host.c_str()) != 0) e = FromErrno(errno);
  if (e) ::unlink(tmp.c_str());
  return e;
}

}  // namespace

DWORD Read(const Place& p, Document* doc) {
  Lock lock(LockPath(p.file), LOCK_SH);
  if (!lock.ok()) return ERROR_LOCK_VIOLATION;
  std::string host, bytes;
  DWORD e = path::ToHost(p.file, &host);
  if (e) return e;
  bool exists;
  struct stat st {};
  if ((e = Slurp(host, &bytes, &exists, &st))) return e;
  *doc = Document::Parse(bytes);
  return ERROR_SUCCESS;
}

DWORD Edit(const Place& p, const std::function<void(Document&)>& edit) {
  Lock lock(LockPath(p.file), LOCK_EX);
  if (!lock.ok()) return ERROR_LOCK_VIOLATION;
  // Resolved under the lock: a file another process just made is found in
  // whatever case it was made with.
  std::string host, bytes;
  DWORD e = path::ToHost(p.file, &host);
  if (e) return e;
  bool exists;
  struct stat st {};
  if ((e = Slurp(host, &bytes, &exists, &st))) return e;
  Document doc = Document::Parse(bytes);
  std::string before = doc.Serialize();
  edit(doc);
  std::string after = doc.Serialize();
  if (after == before && (exists || after.empty())) return ERROR_SUCCESS;
  return Replace(host, after, exists ? &st : nullptr);
}

}  // namespace plat::ini::file
