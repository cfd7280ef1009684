#include "run_program.h"

#include <plat/root.h>
#include <plat/testing.h>

namespace e2e {

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errName) {
  // Long enough for an install or a job under the sanitizers; a program
  // that hangs is killed rather than holding up the whole run.
  constexpr int kLimitMs = 10 * 60 * 1000;
  plat::testing::Child child(program, args, plat::root::Path() + "/" + errName);
  Outcome r;
  if (child.started()) r.exit = child.Wait(kLimitMs);
  r.err = child.Error();
  return r;
}

}  // namespace e2e
