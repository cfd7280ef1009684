// The status monitor's side of a printer's status path, for the
// multi-process test: the virtual printer of a port and printer, its traps
// enabled for a window of another process; messages are dispatched until
// the stop file appears.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/text.h>

#include <plat/child_io.h>

#include "virtual_printer.h"
#include "vp_registry.h"

namespace {

using plat::testing::Say;
using plat::testing::Split;

}  // namespace

// <port> <printer> <window> <message> <ready file> <stop file>
extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const auto a = Split(commandLine);
  if (a.size() != 6) return 100;
  std::u16string port = plat::ToUtf16(a[0]), printer = plat::ToUtf16(a[1]);
  VirtualPrinter* vp = nullptr;
  long creator = 0;
  if (VPGetPointer(port.data(), port.data(), printer.data(), printer.data(), &vp, &creator) != 0 || !vp) {
    Say(a[4], "no printer");
    return 1;
  }
  const ULONG window = ULONG(std::stoul(a[2]));
  const LONG r = vp->EnableTraps(window, UINT(std::stoul(a[3])));
  Say(a[4], std::to_string(r));
  while (::access(a[5].c_str(), F_OK) != 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    ::usleep(5000);
  }
  vp->EnableTraps(window, 0);
  VPDestroy(vp);
  return 0;
}
