// The second process of the port tests. Commands:
//   dup <pid> <handle> <text> <result file>: duplicates the handle of that
//     process, writes text through it, tries a fresh open of LPT1 and
//     writes "<current modes> <open error>" to the result file.
//   hold <result file>: opens LPT1, sets input mode 7, says "open" and
//     waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <nt/kernel.h>
#include <nt/parport.h>
#include <nt/winmain.h>
#include <plat/process.h>
#include <plat/child_io.h>
#include <plat/text.h>

namespace {

using plat::testing::Say;

HANDLE OpenLpt1() {
  return CreateFileW(u"\\\\.\\LPT1", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  std::vector<std::string> a;
  for (const auto& w : plat::process::SplitCommandLine(GetCommandLineW())) a.push_back(plat::ToUtf8(w));
  if (a.size() == 6 && a[1] == "dup") {
    HANDLE owner = OpenProcess(PROCESS_DUP_HANDLE, FALSE, DWORD(std::stoul(a[2])));
    if (!owner) return 2;
    HANDLE h = nullptr;
    if (!DuplicateHandle(owner, reinterpret_cast<HANDLE>(uintptr_t(std::stoul(a[3]))), GetCurrentProcess(), &h, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
      return 3;
    DWORD n = 0;
    if (!WriteFile(h, a[4].data(), DWORD(a[4].size()), &n, nullptr)) return 4;
    uint8_t modes[4] = {};
    if (!DeviceIoControl(h, PAR_IOCTL_GET_CURRENT_MODES, nullptr, 0, modes, 4, &n, nullptr)) return 5;
    HANDLE again = OpenLpt1();
    DWORD openError = again == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    char line[64];
    std::snprintf(line, sizeof line, "%u/%u %u", unsigned(modes[0]), unsigned(modes[2]), unsigned(openError));
    Say(a[5], line);
    CloseHandle(h);
    CloseHandle(owner);
    return 0;
  }
  if (a.size() == 3 && a[1] == "hold") {
    HANDLE h = OpenLpt1();
    if (h == INVALID_HANDLE_VALUE) return 2;
    const uint8_t mode = 7;
    DWORD n = 0;
    if (!DeviceIoControl(h, PAR_IOCTL_SET_INPUT_MODE, const_cast<uint8_t*>(&mode), 1, nullptr, 0, &n, nullptr))
      return 3;
    Say(a[2], "open");
    for (;;) ::pause();
  }
  return 100;
}
