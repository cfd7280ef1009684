// brvprint: prints page descriptions and images to a named printer, playing
// the application and the kernel-mode half of the graphics driver.
//
//   brvprint [OPTION]... PRINTER FILE...   (brvprint --help lists them)
//
// FILE is a page description or a PNG, PPM or PGM image (one page, fitted
// to the printable area). Exit codes: 0 printed, 1 the job failed, 2 a wrong
// command line, 3 bad input.
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <nt/memory.h>
#include <nt/process.h>
#include <nt/winmain.h>
#include <plat/root.h>
#include <plat/text.h>

#include "command_line.h"
#include "description.h"
#include "print_run.h"

namespace {

constexpr int kFailed = 1, kWrongCommand = 2, kBadInput = 3;

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
  std::vector<std::string> args;
  for (int i = 0; argv && i < argc; ++i) args.push_back(plat::ToUtf8(argv[i]));
  if (argv) LocalFree(argv);

  brvprint::CommandLine command;
  std::string error;
  if (!brvprint::ParseCommandLine(args, &command, &error)) {
    if (error.empty()) std::fputs(brvprint::kUsage, stderr);
    else std::fprintf(stderr, "brvprint: %s\n", error.c_str());
    return kWrongCommand;
  }
  if (command.help) {
    std::fputs(brvprint::kHelp, stdout);
    return 0;
  }
  const std::string rootProblem = plat::root::Problem();
  if (!rootProblem.empty()) {
    std::fprintf(stderr, "brvprint: %s\n", rootProblem.c_str());
    return kFailed;
  }

  std::optional<brvprint::Description> description = brvprint::LoadInputs(command.files, &error);
  if (!description) {
    std::fprintf(stderr, "brvprint: %s\n", error.c_str());
    return kBadInput;
  }
  brvprint::Override(description->job, command.overrides);

  brvprint::RunOptions options;
  options.printer = plat::ToUtf16(command.printer);
  options.document = plat::ToUtf16(command.files.front());
  options.log = stderr;
  options.terminal = isatty(2) != 0;
  brvprint::RunResult result = brvprint::PrintDescription(*description, options);
  if (!result.ok) {
    std::fprintf(stderr, "brvprint: %s\n", result.error.c_str());
    return result.badInput ? kBadInput : kFailed;
  }
  return 0;
}
