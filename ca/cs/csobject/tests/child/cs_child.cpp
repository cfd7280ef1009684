// A helper program for the common services' multi-process tests. Each
// command does one thing the parent checks; rendezvous through files named
// on the command line.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/text.h>

#include "csmutex.h"
#include "csshmem.h"

#include <plat/child_io.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;
using plat::testing::WaitFor;

std::string gSignal, gGo;

// Initialiser that tells the parent it runs and waits for its go.
LONG SlowInit(CSSharedMemBlock*, unsigned char* data) {
  Say(gSignal, "in-init");
  WaitFor(gGo);
  data[0] = 'I';
  return 0;
}

LONG MarkInit(CSSharedMemBlock*, unsigned char* data) {
  data[0] = 'C';
  return 0;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int show) {
  auto a = Split(commandLine);
  if (a.empty()) return 100;
  const std::string& cmd = a[0];
  std::u16string name = a.size() > 1 ? plat::ToUtf16(a[1]) : u"";

  if (cmd == "report-show" && a.size() == 2) {
    Say(a[1], std::to_string(show));
    return 0;
  }
  if (cmd == "mutex-hold" && a.size() == 4) {  // name, signal file, release file
    CSMutex m(name.c_str());
    if (m.Aquire() != 0) return 1;
    Say(a[2], "locked");
    WaitFor(a[3]);
    return m.Release() == 0 ? 0 : 2;
  }
  if (cmd == "mutex-die" && a.size() == 3) {  // name, signal file
    CSMutex m(name.c_str());
    if (m.Aquire() != 0) return 1;
    Say(a[2], "locked");
    ::_exit(7);
  }
  if (cmd == "shm-slow-create" && a.size() == 6) {  // name, size, signal, go, release file
    gSignal = a[3];
    gGo = a[4];
    ULONG created = 9;
    CSSharedMemBlock block(name.c_str(), ULONG(std::stoul(a[2])), SlowInit, 0, &created);
    WaitFor(a[5]);
    return block.Result() == 0 && created == 1 ? 0 : 1;
  }
  if (cmd == "shm-open" && a.size() == 5) {  // name, size, report file, release file
    ULONG created = 9;
    CSSharedMemBlock block(name.c_str(), ULONG(std::stoul(a[2])), MarkInit, 0, &created);
    unsigned char* data = block.Lock();
    std::string first = data ? std::string(1, char(data[0] ? data[0] : '0')) : "-";
    if (data) data[1] = 'K';
    block.Unlock();
    Say(a[3], "created=" + std::to_string(created) + " result=" + std::to_string(block.Result()) + " first=" + first);
    WaitFor(a[4]);
    return 0;
  }
  return 100;
}
