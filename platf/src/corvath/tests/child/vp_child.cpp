// A helper program for the core's multi-process tests; rendezvous through
// files named on the command line.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nt/winmain.h>
#include <plat/text.h>

#include <csmutex.h>
#include <plat/child_io.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;
using plat::testing::WaitFor;

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const auto a = Split(commandLine);
  // hold-ppi <held file> <go file> <log>: holds the registry lock, and
  // notes in the log before letting go.
  if (a.size() == 4 && a[0] == "hold-ppi") {
    CSMutex lock(u"ppi");
    if (lock.Aquire() != 0) return 1;
    Say(a[1], "held");
    WaitFor(a[2]);
    // Give a parent that does not wait for the lock time to overtake.
    ::usleep(50000);
    { std::ofstream(a[3], std::ios::app) << "child\n"; }
    return lock.Release() == 0 ? 0 : 2;
  }
  return 100;
}
