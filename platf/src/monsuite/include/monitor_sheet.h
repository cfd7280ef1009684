// The monitor's main window. Until the full sheet exists a plain top-level
// window stands in: it registers in the monitor table when created, removes
// itself when closed, ends on UM_MON_KILL, and records what starts hand to
// it as lines "<model> <what>" in the machine's log/statmon.log (an attach
// says "attaching" before it opens the table, then "attach <port>").
#pragma once

#include <cstdint>

#include <nt/user.h>

namespace statmon {

// Null when the window cannot be made or the table refuses it.
HWND CreateMonitorSheet(int32_t modelCode);
void ShowMonitorSheet(HWND sheet, int showCommand);

}  // namespace statmon
