// The file actions' queue callbacks: each notification goes to the
// platform's default callback (which asks the user) and into the install log.
#pragma once

#include <nt/setup.h>

#include <vector>

#include "utility.h"

// The context a commit hands its callback: the default callback's context,
// and the targets the commit wrote (now or at the reboot), so that an entry
// whose copy was skipped records nothing for the uninstall run.
struct QueueCommitContext {
  PVOID defaultContext = nullptr;
  std::vector<WString> written;

  bool Wrote(WView target) const;
};

UINT CALLBACK CopyQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);
// A delete error is skipped without asking: a file that cannot be deleted
// is no reason to stop the others.
UINT CALLBACK DeleteQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// The log text of a notification and its answer; empty for those not logged.
WString QueueNotificationText(UINT notification, UINT_PTR param1, UINT_PTR param2, UINT result);
void LogQueueNotification(UINT notification, UINT_PTR param1, UINT_PTR param2, UINT result);
