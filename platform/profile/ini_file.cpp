// INI files on disk. Every call locks the file through a companion lock file
// in the root's locks folder (shared to read, exclusive to write), named
// after the upper-cased Windows path, so every spelling of one path takes one
// lock. A write builds the new text in a temporary file beside the old one
// and renames it over it: a reader sees the old file or the new one, never a
// part.
//
// A process keeps the last text it parsed of each file with the file's
// change count (bumped by every writer, see change_count.h) and status; a
// read whose file still has both is answered from it with one status call.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <plat/root.h>
#include <plat/text.h>

#include "../kernel/change_count.h"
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

// One file's lock, kept open, and its last parsed text. Its mutex orders
// the process's threads; the lock file orders processes.
struct Known {
  std::mutex mu;
  int lockFd = -1;
  plat::file::ChangeCount changes;
  // The text of `host` as of change count `seen` and status `stamp`.
  std::shared_ptr<const Document> doc;
  std::string host;
  uint64_t seen = 0;
  plat::file::FileStamp stamp;

  ~Known() {
    if (lockFd >= 0) ::close(lockFd);
  }
};

// A process touches few INI files; past this many the kept ones are
// dropped rather than tracked by use.
constexpr size_t kMaxKnown = 64;

// Per root in use (a root made again at the same path has new lock files).
std::shared_ptr<Known> KnownFor(const std::string& lockPath) {
  static std::mutex mu;
  static std::map<std::pair<uint64_t, std::string>, std::shared_ptr<Known>> known;
  std::pair<uint64_t, std::string> key{root::Generation(), lockPath};
  std::lock_guard<std::mutex> lock(mu);
  auto at = known.find(key);
  if (at != known.end()) return at->second;
  if (known.size() >= kMaxKnown) known.clear();  // users keep theirs alive
  return known[std::move(key)] = std::make_shared<Known>();
}

class Lock {
 public:
  Lock(Known& k, const std::string& path, int op) : k_(k) {
    if (path.empty()) return;
    if (k.lockFd < 0) {
      k.lockFd = plat::file::OpenOwnFile(path, O_RDWR | O_CREAT, plat::file::kNewFileMode);
      if (k.lockFd < 0) return;
      // Without the count every read takes the lock and reads the file.
      k.changes.Map(k.lockFd);
    }
    int r;
    while ((r = ::flock(k.lockFd, op)) != 0 && errno == EINTR) {
    }
    ok_ = r == 0;
  }
  ~Lock() {
    if (ok_) ::flock(k_.lockFd, LOCK_UN);
  }
  bool ok() const { return ok_; }

 private:
  Known& k_;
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

// The kept text while no writer of this system has replaced the file (the
// count) and nothing else has touched it (its status), else null (and the
// text is dropped). Only a file found as spelled is kept: a differently
// spelled one could be shadowed by a new file of the exact name. *spelled
// is the host path as spelled, empty when there is none. Runs under k.mu.
std::shared_ptr<const Document> Kept(Known& k, const Place& p, std::string* spelled) {
  if (path::SpelledHost(p.file, spelled)) spelled->clear();
  if (k.doc && k.changes.Load() == k.seen && !spelled->empty() && *spelled == k.host) {
    struct stat st {};
    if (::stat(spelled->c_str(), &st) == 0 && plat::file::FileStamp::Of(st) == k.stamp) return k.doc;
  }
  k.doc.reset();
  return nullptr;
}

}  // namespace

DWORD Read(const Place& p, std::shared_ptr<const Document>* doc) {
  const std::string lockPath = LockPath(p.file);
  std::shared_ptr<Known> known = KnownFor(lockPath);
  Known& k = *known;
  std::lock_guard<std::mutex> guard(k.mu);
  std::string spelled;
  if ((*doc = Kept(k, p, &spelled))) return ERROR_SUCCESS;
  Lock lock(k, lockPath, LOCK_SH);
  if (!lock.ok()) return ERROR_LOCK_VIOLATION;
  std::string host, bytes;
  DWORD e = path::ToHost(p.file, &host);
  if (e) return e;
  bool exists;
  struct stat st {};
  const struct timespec before = plat::file::FileStamp::Now();
  if ((e = Slurp(host, &bytes, &exists, &st))) return e;
  auto parsed = std::make_shared<const Document>(Document::Parse(bytes));
  const plat::file::FileStamp stamp = plat::file::FileStamp::Of(st);
  if (exists && k.changes.Mapped() && !spelled.empty() && host == spelled && stamp.Settled(before)) {
    k.doc = parsed;
    k.host = host;
    k.seen = k.changes.Load();  // steady: writers bump it under their exclusive lock
    k.stamp = stamp;
  }
  *doc = std::move(parsed);
  return ERROR_SUCCESS;
}

DWORD Edit(const Place& p, const std::function<void(Document&)>& edit) {
  const std::string lockPath = LockPath(p.file);
  std::shared_ptr<Known> known = KnownFor(lockPath);
  Known& k = *known;
  std::lock_guard<std::mutex> guard(k.mu);
  // An edit that would change nothing in the current text (deleting what is
  // not there, setting what is set) is answered like a read.
  std::string spelled;
  if (std::shared_ptr<const Document> kept = Kept(k, p, &spelled)) {
    Document copy = *kept;
    const std::string before = copy.Serialize();
    edit(copy);
    if (copy.Serialize() == before) return ERROR_SUCCESS;
  }
  Lock lock(k, lockPath, LOCK_EX);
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
  k.doc.reset();
  e = Replace(host, after, exists ? &st : nullptr);
  // Even a failed replace may have left the file changed.
  k.changes.Bump();
  return e;
}

}  // namespace plat::ini::file
