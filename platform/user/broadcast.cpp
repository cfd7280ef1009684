// Telling every top-level window that a section of WIN.INI changed.
#include <nt/user.h>
#include <plat/user.h>

namespace plat::user {

void BroadcastWinIniChange(const WCHAR* section) {
  PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section));
}

}  // namespace plat::user
