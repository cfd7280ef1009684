// Host-side set-up for the setup tests.
#pragma once

#include <fcntl.h>
#include <plat/root.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace setuptest {

inline std::string OnC(const std::string& rel) { return plat::root::Path() + "/drive_c/" + rel; }
inline void Put(const std::string& host, const std::string& content) {
  std::ofstream(host, std::ios::binary) << content;
}
inline std::string Get(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline bool Exists(const std::string& host) {
  struct stat st {};
  return ::lstat(host.c_str(), &st) == 0;
}
inline void MakeDir(const std::string& host) { ::mkdir(host.c_str(), 0755); }

// Holds a host file locked, as a program that has it in use does.
class InUse {
 public:
  explicit InUse(const std::string& host) : fd_(::open(host.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~InUse() {
    if (fd_ >= 0) ::close(fd_);
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  int fd_;
};

}  // namespace setuptest
