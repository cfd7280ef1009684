// Debugger output goes to the root's log: one O_APPEND write per call keeps
// every call's text whole among other threads and processes.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <nt/debug.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

namespace {

void Append(std::string text) {
  if (text.empty()) return;
  std::string log = plat::root::Folder("log");
  if (log.empty()) return;
  if (text.back() != '\n') text += '\n';
  int fd = plat::file::OpenOwnFile(log + "/debug.log", O_WRONLY | O_CREAT | O_APPEND, plat::file::kNewFileMode);
  if (fd < 0) return;
  ssize_t r = ::write(fd, text.data(), text.size());
  (void)r;  // debug output has nobody to report a failure to
  ::close(fd);
}

}  // namespace

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (text) Append(plat::ToUtf8(plat::WideView(text)));
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text) Append(plat::ToUtf8(plat::AnsiToWide(text)));
}
