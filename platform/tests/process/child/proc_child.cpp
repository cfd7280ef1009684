// A child for the process tests. It writes what it was started with into
// "echo.txt" in the machine root (values hex-encoded UTF-8, one per line),
// then acts on its arguments: "exit N" ends with N, "hold" waits for the
// file "release" in the root and ends with 3, "exit-process N" ends through
// ExitProcess.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::vector<std::string> LinuxArgv() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  for (size_t i = 0; i < all.size();) {
    size_t j = all.find('\0', i);
    if (j == std::string::npos) j = all.size();
    out.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

void Echo(const std::vector<std::string>& argv, const WCHAR* tail, int show) {
  STARTUPINFOW si{};
  GetStartupInfoW(&si);
  const char* probe = std::getenv("PROBE");
  std::string text;
  text += "cmdline " + Hex(plat::ToUtf8(GetCommandLineW())) + "\n";
  text += "tail " + Hex(plat::ToUtf8(tail)) + "\n";
  for (auto& a : argv) text += "argv " + Hex(a) + "\n";
  text += "show " + std::to_string(show) + "\n";
  text += "flags " + std::to_string(si.dwFlags) + "\n";
  text += "wshow " + std::to_string(si.wShowWindow) + "\n";
  text += "cwd " + Hex(plat::ToUtf8(plat::path::CurrentDirectory())) + "\n";
  text += "probe " + Hex(probe ? probe : "<unset>") + "\n";
  text += std::string("passed ") + (std::getenv("BREVANT_CMDLINE") ? "still-set" : "taken") + "\n";
  const std::string file = plat::root::Path() + "/echo.txt";
  const std::string tmp = file + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), file.c_str());
  }
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int show) {
  const auto argv = LinuxArgv();
  Echo(argv, commandLine, show);
  if (argv.size() == 3 && argv[1] == "exit") return std::atoi(argv[2].c_str());
  if (argv.size() == 3 && argv[1] == "exit-process") ExitProcess(UINT(std::atoi(argv[2].c_str())));
  if (argv.size() == 2 && argv[1] == "hold") {
    const std::string release = plat::root::Path() + "/release";
    while (::access(release.c_str(), F_OK) != 0) ::usleep(1000);
    return 3;
  }
  return 0;
}
