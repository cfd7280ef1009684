// Whether the command that a tool request ran has signalled that it is done.
#pragma once

namespace statmon {

bool& RequestDone();

}  // namespace statmon
