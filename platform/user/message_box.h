// Message boxes as real dialogs, where the root asks for them.
#pragma once

#include <string_view>

#include <nt/user.h>

namespace plat::user {

// True when this thread's boxes are shown ("MessageBoxes=shown" in
// machine.ini, and a display backend that shows windows).
bool ShowsMessageBoxes();
// Shows the box as a modal dialog and answers the button chosen; 0 when
// the box could not be made.
int ShowMessageBox(HWND owner, std::u16string_view caption, std::u16string_view text, UINT type);

}  // namespace plat::user
