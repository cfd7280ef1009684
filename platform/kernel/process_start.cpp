// What this process was started with: its Windows command line and the
// start-up record. A platform parent passes them in the environment
// (BREVANT_CMDLINE, BREVANT_SHOW); a process started from Linux gets a
// command line built from its argv with the Windows quoting.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <nt/process.h>
#include <plat/process.h>
#include <plat/root.h>
#include <plat/text.h>

namespace plat::process {
namespace {

// ShowCommand answers this when no usable show value was passed in, that is, while
// STARTF_USESHOWWINDOW is not set.
constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT

struct Startup {
  std::u16string commandLine;
  std::string commandLineAnsi;
  DWORD flags = 0;
  WORD show = 0;
};

// Guards the single fill of gStartup. Whichever of TakeStartup and Get runs first loads it, and
// the record is not written again, so readers need no lock afterwards.
std::once_flag gOnce;
Startup gStartup;

// Splits the kernel's NUL-separated argument list and keeps empty arguments: the bytes a, NUL,
// NUL, b, NUL give "a", "" and "b". An unreadable file gives an empty list.
std::vector<std::string> ProcArgv() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  size_t i = 0;
  while (i < all.size()) {
    size_t j = all.find('\0', i);
    if (j == std::string::npos) j = all.size();
    out.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

void Load(const std::vector<std::string>* argv) {
  if (const char* c = std::getenv("BREVANT_CMDLINE")) {
    gStartup.commandLine = ToUtf16(c);
  } else {
    std::vector<std::u16string> args;
    for (const auto& a : argv ? *argv : ProcArgv()) args.push_back(ToUtf16(a));
    gStartup.commandLine = JoinCommandLine(args);
  }
  if (const char* s = std::getenv("BREVANT_SHOW")) {
    char* end = nullptr;
    unsigned long v = std::strtoul(s, &end, 10);
    // Rejects an empty value, trailing text such as "5x", and a number that would not fit the
    // WORD; "-1" wraps to a huge value and fails the same bound.
    if (*s && end && *end == 0 && v <= 0xFFFF) {
      gStartup.flags |= STARTF_USESHOWWINDOW;
      gStartup.show = WORD(v);
    }
  }
  gStartup.commandLineAnsi = WideToAnsi(gStartup.commandLine);
}

const Startup& Get() {
  std::call_once(gOnce, [] { Load(nullptr); });
  return gStartup;
}

}  // namespace

// Call this before anything reads the start-up record, or argv is ignored because the load has
// already happened. The variables are removed last, once their values are stored, so that children
// do not inherit them.
void TakeStartup(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));
  std::call_once(gOnce, [&] { Load(&args); });
  (void)path::CurrentDirectory();  // takes BREVANT_CWD
  ::unsetenv("BREVANT_CMDLINE");
  ::unsetenv("BREVANT_SHOW");
  ::unsetenv("BREVANT_CWD");
}

int ShowCommand() {
  const Startup& s = Get();
  return (s.flags & STARTF_USESHOWWINDOW) ? s.show : kShowDefault;
}

}  // namespace plat::process

LPWSTR WINAPI GetCommandLineW(void) {
  // The pointer leads into gStartup, which stays unchanged after loading, so callers may keep it.
  return const_cast<LPWSTR>(plat::process::Get().commandLine.c_str());
}

LPSTR WINAPI GetCommandLineA(void) { return const_cast<LPSTR>(plat::process::Get().commandLineAnsi.c_str()); }

void WINAPI GetStartupInfoW(LPSTARTUPINFOW si) {
  if (!si) return;
  const auto& s = plat::process::Get();
  *si = STARTUPINFOW{};
  si->cb = sizeof(STARTUPINFOW);
  si->dwFlags = s.flags;
  si->wShowWindow = s.show;
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA si) {
  if (!si) return;
  const auto& s = plat::process::Get();
  *si = STARTUPINFOA{};
  si->cb = sizeof(STARTUPINFOA);
  si->dwFlags = s.flags;
  si->wShowWindow = s.show;
}
