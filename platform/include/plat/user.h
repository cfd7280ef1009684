// The window-message layer's own interface, for the other areas of the
// platform and for tests.
#pragma once

#include <cstdint>

#include <nt/base.h>

namespace plat::user {

// Posts WM_WININICHANGE with the section name (marshalled, so it reaches
// other processes) to every top-level window of the machine root. A window
// whose process has ended is skipped; the caller never waits for a receiver.
PLATAPI void BroadcastWinIniChange(const WCHAR* section);

// The process id of whoever sent or posted the message that the calling
// thread is handling: this process for its own messages, for a procedure
// called directly, and when no message is being handled.
PLATAPI uint32_t MessageSenderProcess();

}  // namespace plat::user
