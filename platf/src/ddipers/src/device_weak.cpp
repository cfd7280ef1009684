// Defaults for what the job-start code supplies; its own definitions
// replace these at link time.
#include <nt/base.h>

struct DeviceContext;

__attribute__((weak)) LONG CleanupNTJob(DeviceContext*) { return 0; }
