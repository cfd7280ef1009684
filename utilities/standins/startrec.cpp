// A program that only records how it was started: one line per start,
// appended to "started.log" in the machine root as
// "command line<TAB>show command<TAB>current directory" (UTF-8), so tests
// see what a launcher handed over. A single append per start keeps the
// lines of concurrent starts whole.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int show) {
  const std::string root = plat::root::Path();
  if (root.empty()) return 1;
  std::string line = plat::ToUtf8(plat::WideView(GetCommandLineW())) + "\t" + std::to_string(show) + "\t" +
                     plat::ToUtf8(plat::path::CurrentDirectory()) + "\n";
  int fd = ::open((root + "/started.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return 1;
  const bool whole = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  ::close(fd);
  return whole ? 0 : 1;
}
