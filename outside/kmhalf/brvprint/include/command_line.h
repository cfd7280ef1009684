// The print command's command line: options in short (-c 2) or long form
// (--copies 2, --copies=2), before or after the printer and the files, up to
// a "--" that makes every later word a file.
#pragma once

#include <string>
#include <vector>

#include "description.h"

namespace brvprint {

struct CommandLine {
  bool help = false;  // --help or -h: the usage, nothing printed
  JobSettings overrides;
  std::string printer;
  std::vector<std::string> files;
};

// False with *error set to a one-line message naming the bad word; an
// error without a message means the usage should be shown.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);

// The usage lines, and the full help text --help prints.
extern const char kUsage[];
extern const char kHelp[];

}  // namespace brvprint
