// Telling every top-level window that a section of WIN.INI changed, and the
// message box's modal wait.
#include <nt/user.h>
#include <plat/prompts.h>
#include <plat/user.h>

#include "messages.h"

namespace plat::user {
namespace {

// Installed when the library loads, before any box can be shown.
const bool kModalInstalled = (prompts::SetModalLoop(ModalLoopEntry()), true);

}  // namespace

void BroadcastWinIniChange(const WCHAR* section) {
  (void)kModalInstalled;
  PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section));
}

}  // namespace plat::user
