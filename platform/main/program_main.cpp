// main() of every program of the system: takes what a platform parent passed
// (the exact command line, the show command, the current directory), runs
// the process attach of the libraries linked at build time, and calls the
// program's wWinMain with the command line after the program name.
#include <cstdio>
#include <string>

#include <nt/module.h>
#include <nt/process.h>
#include <nt/winmain.h>
#include <plat/module.h>
#include <plat/process.h>

namespace {

// A library that refused its process attach ends the program before it
// starts; the low byte of the original system's status for that case.
constexpr int kInitFailedExit = 0x42;

}  // namespace

int main(int argc, char** argv) {
  plat::process::TakeStartup(argc, argv);
  if (!plat::module::RunPendingAttaches()) {
    std::fprintf(stderr, "%s: the library %s failed to initialise (DllMain refused the process attach)\n",
                 argc > 0 ? argv[0] : "program", plat::module::LastFailedAttach().c_str());
    plat::module::RunDetaches();
    return kInitFailedExit;
  }
  std::u16string tail(plat::process::ArgumentsOf(GetCommandLineW()));
  const int result = wWinMain(GetModuleHandleW(nullptr), nullptr, tail.data(), plat::process::ShowCommand());
  plat::module::RunDetaches();
  return result;
}
