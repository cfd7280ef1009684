// Dialog templates of uires (resource type 5).
#pragma once

#include <nt/dialog.h>

namespace statmon {

inline constexpr INT_PTR kNoDialog = -1;

// The loaded template (free it with CSFreeResource); 0 when missing.
ULONG LoadDialogTemplate(UINT templateId);
// A modal dialog box from the uires template; kNoDialog when the template
// is missing or no procedure is given.
INT_PTR RunResourceDialogBox(HWND owner, UINT templateId, LPARAM parameter, DLGPROC procedure);

}  // namespace statmon
