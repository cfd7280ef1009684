/*
 * Maps job ids to file names in the spool folder and back, and wraps descriptors, locks and
 * whole-buffer I/O for those files. A scan takes SpoolNames and passes each name to SpoolId, which
 * answers 0 for entries that are not job files. Failing writes leave their reason in errno, which
 * SpoolErrno turns into an error code, so it must be called before anything else changes errno.
 */
#include "spool_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <plat/root.h>

#include "../kernel/file_util.h"

namespace plat::spool {

std::string SpoolPath(uint32_t id, const char* ext) { return root::Folder("spool") + "/" + std::to_string(id) + ext; }

uint32_t SpoolId(const std::string& name, const char* ext) {
  const std::string e(ext);
  // At most ten digits are let through, so the sum below can't overflow 64 bits.
  if (name.size() <= e.size() || name.size() > e.size() + 10 || name.compare(name.size() - e.size(), e.size(), e) != 0)
    return 0;
  uint64_t id = 0;
  for (size_t i = 0; i < name.size() - e.size(); ++i) {
    // Leading zeros are refused so that each id has one name: with ".x", "12.x" gives 12 but
    // "012.x" gives 0.
    if (name[i] < '0' || name[i] > '9' || (i == 0 && name[i] == '0')) return 0;
    id = id * 10 + uint64_t(name[i] - '0');
  }
  return id <= 0x7FFFFFFF ? uint32_t(id) : 0;
}

std::vector<std::string> SpoolNames() {
  std::vector<std::string> out;
  DIR* d = ::opendir(root::Folder("spool").c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

DWORD SpoolErrno() { return file::ErrnoError(errno); }

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(int fd) : fd_(fd) {
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

FileLock::~FileLock() { ::flock(fd_, LOCK_UN); }

bool WriteAt(int fd, const void* data, size_t size, uint64_t at) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the caller.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= size_t(n);
    at += uint64_t(n);
  }
  return true;
}

std::vector<uint8_t> ReadHead(int fd, size_t limit) {
  std::vector<uint8_t> bytes(limit);
  size_t got = 0;
  while (got < limit) {
    ssize_t n = ::pread(fd, bytes.data() + got, limit - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    // End of file and errors both stop the loop; the caller sees a short result.
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace plat::spool
