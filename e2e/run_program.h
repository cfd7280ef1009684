// A program run as a process of its own, as a person runs it from a shell.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Outcome {
  int exit = -1;  // 128 + signal for a crash
  std::string err;
};

// Runs `program` with `args` and waits for it; its standard error goes to
// the file `errName` in the machine root and comes back in the outcome.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errName);

}  // namespace e2e
