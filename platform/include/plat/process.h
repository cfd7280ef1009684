// The process area's own interface.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include <nt/base.h>

namespace plat::process {

// The Linux process id behind a process handle, or -1.
PLATAPI pid_t PidOf(HANDLE process);

// The Windows command-line rules. The program token runs to the first blank
// outside quotes, quotes removed, backslashes literal. Later arguments follow
// the backslash-and-quote rules (2n backslashes + quote: n backslashes and a
// delimiter; 2n+1: n backslashes and a literal quote; "" inside quotes: a
// literal quote). Blanks are space and tab. An empty line gives no arguments.
PLATAPI std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// Offset just past the program token.
PLATAPI size_t ProgramTokenEnd(std::u16string_view commandLine);
// What follows the program token and the blanks after it: wWinMain's line.
PLATAPI std::u16string_view ArgumentsOf(std::u16string_view commandLine);
// The command line that SplitCommandLine turns back into `args`.
PLATAPI std::u16string JoinCommandLine(const std::vector<std::u16string>& args);

// For main(): takes this process's command line, show command and current
// directory from what a platform parent passed (else the command line is
// built from argv), and removes them from the environment so that they do
// not reach grandchildren.
PLATAPI void TakeStartup(int argc, char** argv);
// The nShowCmd for wWinMain: the parent's show value when it set
// STARTF_USESHOWWINDOW, else SW_SHOWDEFAULT.
PLATAPI int ShowCommand();

}  // namespace plat::process
