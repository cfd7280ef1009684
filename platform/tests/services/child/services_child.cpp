// A helper program for the service tests: "lock ANSWER" takes the service
// database lock, says "locked" and holds it until it is killed; "state NAME
// ANSWER" says the service's current state as a number.
#include <unistd.h>

#include <string>

#include <nt/services.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/text.h>

using plat::testing::Say;
using plat::testing::Split;

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  auto a = Split(commandLine);
  SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!m) return 2;
  if (a.size() == 2 && a[0] == "lock") {
    if (!LockServiceDatabase(m)) {
      Say(a[1], "error:" + std::to_string(GetLastError()));
      return 3;
    }
    Say(a[1], "locked");
    for (;;) pause();
  }
  if (a.size() == 3 && a[0] == "state") {
    SC_HANDLE s = OpenServiceW(m, plat::ToUtf16(a[1]).c_str(), SERVICE_QUERY_STATUS);
    SERVICE_STATUS st{};
    if (!s || !QueryServiceStatus(s, &st)) {
      Say(a[2], "error:" + std::to_string(GetLastError()));
      return 4;
    }
    Say(a[2], std::to_string(st.dwCurrentState));
    return 0;
  }
  return 100;
}
