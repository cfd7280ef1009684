// Port configuration for the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <nt/kernel.h>
#include <nt/parport.h>
#include <plat/root.h>
#include <plat/text.h>

namespace porttest {

inline void Configure(const std::string& port, const std::string& text) {
  std::ofstream(plat::root::Folder("ports") + "/" + port + ".conf") << text;
}

// A port whose printer is the file out/<port>.prn of the root.
inline std::string FilePort(const std::string& port) {
  plat::root::Folder("out");
  Configure(port, "Backend=file\nPath=out/" + port + ".prn\n");
  return plat::root::Path() + "/out/" + port + ".prn";
}

inline std::string Slurp(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Opened as the transport opens its ports.
inline HANDLE OpenPort(const char16_t* device) {
  return CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline bool Put(HANDLE h, const std::string& s, DWORD* written = nullptr) {
  DWORD n = 0;
  BOOL ok = WriteFile(h, s.data(), DWORD(s.size()), &n, nullptr);
  if (written) *written = n;
  return ok;
}

}  // namespace porttest
