// A helper program for the platform's multi-process tests. Each command does
// one thing the parent checks: hold a mutex, die holding it, write into a
// section, set an event. Rendezvous through files named on the command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/text.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;

bool Exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }

void WaitFor(const std::string& file) {
  while (!Exists(file)) ::usleep(1000);
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  auto a = Split(commandLine);
  if (a.empty()) return 100;
  const std::string& cmd = a[0];
  auto wide = [](const std::string& s) { return plat::ToUtf16(s); };

  if (cmd == "hold-mutex" && a.size() == 4) {  // name, signal file, release file
    HANDLE m = CreateMutexW(nullptr, FALSE, wide(a[1]).c_str());
    if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 1;
    Say(a[2], "locked");
    WaitFor(a[3]);
    ReleaseMutex(m);
    CloseHandle(m);
    return 0;
  }
  if (cmd == "die-holding" && a.size() == 3) {  // name, signal file
    HANDLE m = CreateMutexW(nullptr, FALSE, wide(a[1]).c_str());
    if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 1;
    Say(a[2], "locked");
    std::_Exit(7);
  }
  if (cmd == "try-mutex" && a.size() == 2) {  // exit code: the wait result class
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, wide(a[1]).c_str());
    if (!m) return 50;
    DWORD r = WaitForSingleObject(m, 0);
    return r == WAIT_OBJECT_0 ? 10 : r == WAIT_ABANDONED ? 11 : r == WAIT_TIMEOUT ? 12 : 13;
  }
  if (cmd == "section-write" && a.size() == 5) {  // name, text, signal file, release file
    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, wide(a[1]).c_str());
    if (!s) return 1;
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    char* p = static_cast<char*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!p) return 2;
    std::strcpy(p, a[2].c_str());
    Say(a[3], existed ? "opened" : "created");
    WaitFor(a[4]);
    UnmapViewOfFile(p);
    CloseHandle(s);
    return 0;
  }
  if (cmd == "section-read" && a.size() == 3) {  // name, signal file: says what it read
    HANDLE s = OpenFileMappingW(FILE_MAP_READ, FALSE, wide(a[1]).c_str());
    if (!s) {
      Say(a[2], "missing");
      return 0;
    }
    const char* p = static_cast<const char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 0));
    Say(a[2], p ? std::string(p) : "unmapped");
    return 0;
  }
  if (cmd == "mutex-churn" && a.size() == 4) {  // mutex name, section name, rounds
    // Opens the mutex with an initial owner around each round, as a driver
    // does around every piece; the section counts rounds and marks the one
    // inside, so two owners at once show.
    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, wide(a[2]).c_str());
    auto* p = s ? static_cast<volatile uint32_t*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!p) return 1;
    for (int round = std::atoi(a[3].c_str()); round > 0; --round) {
      HANDLE m = CreateMutexW(nullptr, TRUE, wide(a[1]).c_str());
      if (!m) return 2;
      if (GetLastError() == ERROR_ALREADY_EXISTS && WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 3;
      if (p[0] != 0) return 4;
      p[0] = 1;
      p[1] = p[1] + 1;
      p[0] = 0;
      if (!ReleaseMutex(m)) return 5;
      CloseHandle(m);
    }
    return 0;
  }
  if (cmd == "section-churn" && a.size() == 4) {  // name, create|open, rounds
    // Each round is a short life of its own, so other churners' lives begin
    // and end around this one's opens; a crash or a stray byte fails it.
    const bool create = a[2] == "create";
    for (int round = std::atoi(a[3].c_str()); round > 0; --round) {
      HANDLE s = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, wide(a[1]).c_str())
                        : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wide(a[1]).c_str());
      if (!s) {
        if (create) return 1;
        continue;
      }
      auto* p = static_cast<volatile char*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
      if (!p) return 2;
      // Any life's bytes are zero or a churner's mark.
      if ((p[0] != 0 && p[0] != 'c') || (p[8191] != 0 && p[8191] != 'c')) return 3;
      p[0] = 'c';
      p[8191] = 'c';
      UnmapViewOfFile(const_cast<char*>(p));
      CloseHandle(s);
    }
    return 0;
  }
  if (cmd == "set-event" && a.size() == 2) {
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(a[1]).c_str());
    if (!e) return 1;
    return SetEvent(e) ? 0 : 2;
  }
  if (cmd == "release-semaphore" && a.size() == 3) {
    HANDLE s = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, wide(a[1]).c_str());
    if (!s) return 1;
    return ReleaseSemaphore(s, std::atoi(a[2].c_str()), nullptr) ? 0 : 2;
  }
  return 100;
}
