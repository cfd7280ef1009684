// A scanner tool of the monitor's tools page. The tools lie outside the
// system; this one only records its start as a line "command line<TAB>show
// command<TAB>current directory" (UTF-8) in the machine's log/scantool.log,
// one append per start.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int show) {
  const std::string folder = plat::root::Folder("log");
  if (folder.empty()) return 1;
  const std::string line = plat::ToUtf8(plat::WideView(GetCommandLineW())) + "\t" + std::to_string(show) + "\t" +
                           plat::ToUtf8(plat::path::CurrentDirectory()) + "\n";
  const int fd =
      ::open((folder + "/scantool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return 1;
  const bool whole = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  ::close(fd);
  return whole ? 0 : 1;
}
