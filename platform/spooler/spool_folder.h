// Files of the spool folder: their names, descriptors, locks and
// little-endian fields (shared by job records and journals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nt/base.h>

namespace plat::spool {

// "<spool>/<id><ext>".
std::string SpoolPath(uint32_t id, const char* ext);
// The job id of a spool file name "<id><ext>", 0 when it is none.
uint32_t SpoolId(const std::string& name, const char* ext);
// The names in the spool folder.
std::vector<std::string> SpoolNames();

// The error code for errno.
DWORD SpoolErrno();

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Holds an exclusive flock of a descriptor for a scope.
class FileLock {
 public:
  explicit FileLock(int fd);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// All the bytes at `at`, or false with errno.
bool WriteAt(int fd, const void* data, size_t size, uint64_t at);
// Up to `limit` bytes from the start of the file.
std::vector<uint8_t> ReadHead(int fd, size_t limit);

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
inline void PutLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace plat::spool
