// The other processes of the pmlman tests. They load the library itself,
// whose entry attaches them. Commands:
//   register <result> <go>: waits for the go file, registers a polling
//     client on LPT1, says "<result code> <handle>", then
//     waits for the root's stop file and unregisters.
//   get <result>: registers, reads 1.4.1.2.20 and says "<code> <value>".
#include <unistd.h>

#include <string>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/root.h>
#include <pmlman/pmlman.h>

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void WaitFor(const std::string& path) {
  for (int i = 0; i < 30000 && !Exists(path); ++i) ::usleep(1000);
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::vector<std::string> a = plat::testing::Split(GetCommandLineW());
  if (a.size() < 3) return 1;
  const std::string root = plat::root::Path();
  WORD client = 0;
  if (a[1] == "register" && a.size() == 4) {
    WaitFor(root + "/" + a[3]);
    const LONG r = PMLRegister(0, nullptr, 0, nullptr, &client);
    plat::testing::Say(root + "/" + a[2], std::to_string(r) + " " + std::to_string(client));
    WaitFor(root + "/stop");
    PMLUnRegister(client);
    return 0;
  }
  if (a[1] == "get") {
    LONG r = PMLRegister(0, nullptr, 0, nullptr, &client);
    BYTE value[4] = {};
    BYTE type = 0;
    WORD length = 0;
    const BYTE id[] = {1, 4, 1, 2, 20};
    if (r == PML_SUCCESS) r = PMLGetObjectValue(client, id, sizeof id, value, 4, &type, &length);
    const unsigned v = value[0] | value[1] << 8 | value[2] << 16 | unsigned(value[3]) << 24;
    plat::testing::Say(root + "/" + a[2], std::to_string(r) + " " + std::to_string(v));
    PMLUnRegister(client);
    return 0;
  }
  return 1;
}
