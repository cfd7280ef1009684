/*
 * Sends the kill message to each window in the table in turn, waiting at most kKillWaitMs for each
 * answer.
 */
#include "instance_table.h"
#include "monitor_messages.h"
#include "statmon_app.h"

namespace statmon {

void KillAllMonitors() {
  InstanceTable table;
  if (!table.Open()) return;
  for (HWND window = table.FirstWindow(); window; window = table.NextWindow()) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, UM_MON_KILL, 0, 0, SMTO_NORMAL, kKillWaitMs, &answer);
  }
  table.Release();
}

}  // namespace statmon
