// A module for the loader tests: its DllMain logs each call, with whether
// the call came from a load at run time ("dynamic", lpReserved NULL) or from
// program start or end ("static"), and whether the module's static objects
// were alive at the time.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <nt/kernel.h>
#include <plat/root.h>

#ifdef MOD_USES
extern "C" int MOD_USES();
#endif

namespace {

int gStaticsAlive = 0;

void Log(const std::string& line) {
  const std::string path = plat::root::Path() + "/dllmain.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  std::string line = std::string(MOD_NAME) + (reason == DLL_PROCESS_ATTACH ? " attach " : " detach ") +
                     (reserved ? "static" : "dynamic");
  if (!gStaticsAlive) line += " without-statics";
  char name[MAX_PATH];
  if (GetModuleFileNameA(reinterpret_cast<HMODULE>(self), name, MAX_PATH) == 0 ||
      std::string(name) != std::string("C:\\WINNT\\system32\\") + MOD_NAME + ".dll")
    line += " wrong-handle";
  if (reason == DLL_PROCESS_ATTACH) {
    Log(line);
    DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(self));
    return MOD_ATTACH;
  }
  if (reason == DLL_PROCESS_DETACH) Log(line);
  return TRUE;
}

}  // namespace

BREVANT_DLLMAIN(DllMain)

namespace {

// Built after the registration above: the attach comes after it, and the
// detach must come before its end.
struct Statics {
  Statics() { gStaticsAlive = 1; }
  ~Statics() { gStaticsAlive = 0; }
} gStatics;

}  // namespace

extern "C" __attribute__((visibility("default"))) int MOD_FN() {
#ifdef MOD_USES
  return MOD_USES() + 1;
#else
  return 42;
#endif
}
