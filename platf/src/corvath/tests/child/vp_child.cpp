// A helper program for the core's multi-process tests; rendezvous through
// files named on the command line.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nt/winmain.h>
#include <plat/text.h>

#include <csmutex.h>

namespace {

void Say(const std::string& file, const std::string& line) {
  const std::string tmp = file + ".tmp";
  { std::ofstream(tmp) << line << "\n"; }
  std::rename(tmp.c_str(), file.c_str());
}

void WaitFor(const std::string& file) {
  while (::access(file.c_str(), F_OK) != 0) ::usleep(1000);
}

std::vector<std::string> Split(const std::u16string& cmd) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : plat::ToUtf8(cmd)) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const auto a = Split(commandLine);
  // hold-ppi <held file> <go file> <log>: holds the registry lock, and
  // notes in the log before letting go.
  if (a.size() == 4 && a[0] == "hold-ppi") {
    CSMutex lock(u"ppi");
    if (lock.Aquire() != 0) return 1;
    Say(a[1], "held");
    WaitFor(a[2]);
    // Give a parent that does not wait for the lock time to overtake.
    ::usleep(50000);
    { std::ofstream(a[3], std::ios::app) << "child\n"; }
    return lock.Release() == 0 ? 0 : 2;
  }
  return 100;
}
