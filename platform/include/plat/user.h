// The window-message layer's own interface, for the other areas of the
// platform and for tests.
#pragma once

#include <nt/base.h>

namespace plat::user {

// Posts WM_WININICHANGE with the section name (marshalled, so it reaches
// other processes) to every top-level window of the machine root. A window
// whose process has ended is skipped; the caller never waits for a receiver.
PLATAPI void BroadcastWinIniChange(const WCHAR* section);

}  // namespace plat::user
