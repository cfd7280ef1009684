// The process area's own interface.
#pragma once

#include <sys/types.h>

#include <nt/base.h>

namespace plat::process {

// The Linux process id behind a process handle, or -1.
PLATAPI pid_t PidOf(HANDLE process);

}  // namespace plat::process
