/*
 * Loads dialog templates from the resource module named in the shared state and runs modal dialogs
 * from them.
 */
#include "dialog_templates.h"

#include <cssystem.h>

#include "dialog_state.h"

namespace statmon {
namespace {

constexpr UINT kDialogType = 5;

}  // namespace

// Returns 0 if there is no module or template. Otherwise the caller must release the result with
// CSFreeResource.
ULONG LoadDialogTemplate(UINT templateId) {
  const ULONG resources = Dialogs().resources;
  if (!resources) return 0;
  const ULONG found = CSFindResource(resources, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(kDialogType));
  return found ? CSLoadResource(resources, found) : 0;
}

INT_PTR RunResourceDialogBox(HWND owner, UINT templateId, LPARAM parameter, DLGPROC procedure) {
  if (!procedure) return kNoDialog;
  const ULONG loaded = LoadDialogTemplate(templateId);
  if (!loaded) return kNoDialog;
  const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(CSLockResource(loaded));
  // Stays kNoDialog if the template can't be locked, and the loaded resource is still freed.
  INT_PTR result = kNoDialog;
  if (dialogTemplate) {
    HINSTANCE instance = static_cast<HINSTANCE>(UlongToHandle(Dialogs().resources));
    result = DialogBoxIndirectParamW(instance, dialogTemplate, owner, procedure, parameter);
  }
  CSFreeResource(loaded);
  return result;
}

}  // namespace statmon
