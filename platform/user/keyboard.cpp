// The state of the keys that change what another key means. Input from a
// display sets it from the key event it turns into a message, and serves
// that message before the next event, so a handler reads the state its
// key was pressed in.
#include <nt/user.h>

#include "backend.h"

namespace plat::user {
namespace {

thread_local bool tShift = false;
thread_local bool tControl = false;

}  // namespace

void SetModifierKeys(bool shift, bool control) {
  tShift = shift;
  tControl = control;
}

}  // namespace plat::user

SHORT WINAPI GetKeyState(int virtualKey) {
  const bool down = (virtualKey == VK_SHIFT && plat::user::tShift) ||
                    (virtualKey == VK_CONTROL && plat::user::tControl);
  return down ? SHORT(-0x8000) : SHORT(0);
}
