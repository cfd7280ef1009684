// A program linked at build time to a library with a DllMain. Logs its
// wWinMain next to the library's DllMain calls, loads testmod and leaves it
// loaded; "exit" ends through ExitProcess(6), otherwise it returns 5.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

extern "C" int MOD_USES();

namespace {

void Log(const std::string& line) {
  const std::string path = plat::root::Path() + "/dllmain.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  const std::string args = plat::ToUtf8(commandLine);
  Log(std::string(PROG_NAME) + " wWinMain " + args + (instance == GetModuleHandleW(nullptr) ? "" : " wrong-instance") +
      (MOD_USES() == 42 ? "" : " wrong-library"));
  if (!LoadLibraryW(u"testmod.dll")) return 1;
  if (args == "exit") ExitProcess(6);
  return 5;
}
