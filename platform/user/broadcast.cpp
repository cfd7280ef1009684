// Telling every top-level window that a section of WIN.INI changed.
#include <plat/user.h>

namespace plat::user {

void BroadcastWinIniChange(const WCHAR*) {}

}  // namespace plat::user
