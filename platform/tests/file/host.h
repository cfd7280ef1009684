// Host-side set-up and checks for the file tests.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include <plat/root.h>
#include <plat/text.h>

namespace filetest {

// The host path of a file on the C: drive ("WINNT/x.ini").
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

inline mode_t Mode(const std::string& host) {
  struct stat st {};
  ::stat(host.c_str(), &st);
  return st.st_mode & 07777;
}

inline void MakeDir(const std::string& host) { ::mkdir(host.c_str(), 0755); }

}  // namespace filetest
