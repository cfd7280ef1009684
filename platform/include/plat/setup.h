// What the setup file queue leaves in the machine root: files to replace at
// the next reboot and the reboot requests of the reboot prompt.
//
// setup/pending lists the delayed operations, one a line as
// "<temporary host path>\t<target host path>"; setup/reboot counts the
// requests, one line each.
#pragma once

#include <nt/base.h>

#include <string>
#include <utility>
#include <vector>

namespace plat::setup {

// The delayed replacements in the order they were made.
PLATAPI std::vector<std::pair<std::string, std::string>> PendingReplacements();
PLATAPI bool AddPendingReplacement(const std::string& temporary, const std::string& target);
// How many times a restart was requested.
PLATAPI int RebootRequests();
PLATAPI bool RequestReboot();
// What the machine's restart does: each pending replacement moves its
// temporary file over the target; the list and the requests are cleared.
// False when a replacement failed (it stays listed).
PLATAPI bool Reboot();

}  // namespace plat::setup
