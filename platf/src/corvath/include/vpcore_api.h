// Export marker of the virtual printer core: its interface is exported by
// name, everything else stays hidden.
#pragma once

#define VPCORE_API __attribute__((visibility("default")))
#define VPCORE_CAPI extern "C" __attribute__((visibility("default")))
