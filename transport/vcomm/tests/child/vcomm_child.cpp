// The second process of the vcomm tests. Commands:
//   open <port> <mode> <text> <result>: opens the port, writes text, says
//     "<handle value>" or "fail <error>" into the result file, closes.
//   hold <port> <mode> <text> <result>: opens the port, writes text, says
//     "<handle value>" and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/process.h>
#include <plat/text.h>
#include <plat/child_io.h>
#include <vcomm/vcomm.h>

namespace {

using plat::testing::Say;

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  std::vector<std::string> a;
  for (const auto& w : plat::process::SplitCommandLine(GetCommandLineW())) a.push_back(plat::ToUtf8(w));
  const bool hold = a.size() == 6 && a[1] == "hold";
  if (a.size() == 6 && (a[1] == "open" || hold)) {
    HANDLE h = VCOMM_OpenCommA(a[2].c_str(), std::stoi(a[3]));
    if (!h) {
      Say(a[5], "fail " + std::to_string(GetLastError()));
      return 1;
    }
    DWORD n = 0;
    if (!VCOMM_WriteComm(h, reinterpret_cast<const BYTE*>(a[4].data()), int(a[4].size()), &n)) return 2;
    Say(a[5], std::to_string(reinterpret_cast<uintptr_t>(h)));
    if (hold)
      for (;;) ::pause();
    return VCOMM_CloseComm(h) ? 0 : 3;
  }
  return 100;
}
