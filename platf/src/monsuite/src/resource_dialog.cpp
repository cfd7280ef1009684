/*
 * Shows modal dialogs whose template and picture come from a separate resource library. The
 * constructor opens the library and loads both, Reload swaps them, and DoModal runs the dialog
 * only if loading succeeded. Messages then reach the object through the base class, with drawing,
 * colours and the ending buttons handled here. The library stays open for the object's life, since
 * the template and the dialog instance depend on it.
 */
#include "resource_dialog.h"

#include <cssystem.h>
#include <msgmon.h>

#include "dialog_drawing.h"
#include "dialog_templates.h"
#include "monitor_settings.h"
#include "statmon_app.h"

namespace statmon {
namespace {

constexpr UINT kDialogType = 5;
// The buttons that end a procedure's dialog with their own id.
constexpr WORD kEndingButtons[] = {IDOK, IDCANCEL, 1400, 1401, 1402, 1409, 1433};
// The cable test's help link: letter and context.
constexpr int kLinkLetter = 84;
constexpr int kLinkContext = 39;

}  // namespace

ResourceDialog::ResourceDialog(UINT templateId, UINT bitmapId, PRTCONTEXT* context) : context_(context) {
  // A nonzero result is a failure; the zero handle then makes Load stop early, so DoModal reports
  // kDialogNotLoaded.
  if (CSLoadLibrary(kResourceLibrary, &resources_) != 0) resources_ = 0;
  Load(templateId, bitmapId);
}

ResourceDialog::~ResourceDialog() {
  // The template is freed through the library, so it has to go before the library does.
  Free();
  if (resources_) CSFreeLibrary(resources_);
}

// loaded_ turns true only at the very end. If the picture is missing, the template already loaded
// stays in template_ for Free to release.
void ResourceDialog::Load(UINT templateId, UINT bitmapId) {
  loaded_ = false;
  bitmapId_ = bitmapId;
  templateId_ = templateId;
  if (templateId == 0 || resources_ == 0) return;
  const ULONG found = CSFindResource(resources_, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(kDialogType));
  template_ = found ? CSLoadResource(resources_, found) : 0;
  if (!template_) return;
  if (bitmapId != 0) {
    bitmap_ = LoadBitmapW(static_cast<HINSTANCE>(UlongToHandle(resources_)), MAKEINTRESOURCEW(bitmapId));
    if (!bitmap_) return;
  }
  loaded_ = true;
}

void ResourceDialog::Free() {
  if (template_) CSFreeResource(template_);
  template_ = 0;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

// Template 0 only marks the dialog as not loaded and keeps the old resources until a later Reload
// or the destructor. Other values release the old pair before loading, so a failed load does not
// bring the former dialog back.
BOOL ResourceDialog::Reload(UINT templateId, UINT bitmapId) {
  if (templateId == 0) {
    loaded_ = false;
    return FALSE;
  }
  Free();
  Load(templateId, bitmapId);
  return loaded_;
}

INT_PTR ResourceDialog::DoModal() {
  if (!loaded_) return kDialogNotLoaded;
  const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(CSLockResource(template_));
  if (!dialogTemplate) return kDialogNotLoaded;
  // Set beforehand, because the next call returns only once the dialog has closed.
  modal_ = true;
  return DialogBoxIndirectParamW(static_cast<HINSTANCE>(UlongToHandle(resources_)), dialogTemplate, parent_,
                                 DialogProc, reinterpret_cast<LPARAM>(this));
}

BOOL ResourceDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  font_ = SetNormalWeightFont(hwnd_);
  CentreOnDesktop(hwnd_);
  return TRUE;
}

BOOL ResourceDialog::OnCommand(WORD id, WORD code, HWND control) {
  // DoModal returns the id of the button pressed, so callers can tell 1400 from 1401.
  for (WORD ending : kEndingButtons)
    if (id == ending) {
      EndDialog(id);
      return TRUE;
    }
  return Dialog::OnCommand(id, code, control);
}

BOOL ResourceDialog::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const int id = int(item.CtlID);
  if (id == kSharedPictureControl) {
    DrawBitmapCentred(hwnd_, &item, Dialogs().sharedPicture);
    return TRUE;
  }
  // The picture answers to two control ids, its own bitmap number and the common one, so a
  // template may use either. Without a bitmap the item counts as not drawn.
  if (bitmap_ && (id == int(bitmapId_) || id == kPrinterPictureControl)) {
    DrawBitmapCentred(hwnd_, &item, bitmap_);
    return TRUE;
  }
  if (id == kEtchedFrameControl) {
    // The frame does not depend on focus or selection, so those redraw requests are accepted
    // without drawing.
    if (item.itemAction & ODA_DRAWENTIRE)
      DrawEtchedFrame(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
    return TRUE;
  }
  return FALSE;
}

void ResourceDialog::OnPaint() {
  PAINTSTRUCT ps;
  // The pair paints nothing itself but validates the window, without which WM_PAINT would keep
  // coming.
  if (BeginPaint(hwnd_, &ps)) EndPaint(hwnd_, &ps);
  DrawEtchedSeparator(hwnd_);
}

BOOL ResourceDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM: *result = TRUE; return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_PAINT: OnPaint(); return FALSE;  // then the default painting
    case WM_CTLCOLOREDIT:
    // Edit fields and list boxes keep the system's colours, unlike the controls below.
    case WM_CTLCOLORLISTBOX: return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
      *result = reinterpret_cast<LRESULT>(DialogCtlColor(reinterpret_cast<HDC>(wParam)));
      return TRUE;
    case WM_DESTROY:
      // The font must outlive the controls' use of it, so it is deleted here and not when DoModal
      // begins to close. Clearing the member prevents a second delete.
      if (font_) DeleteObject(font_);
      font_ = nullptr;
      return FALSE;
    default: return Dialog::OnMessage(message, wParam, lParam, result);
  }
}

BOOL LinkDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (id != kLinkCommand) return ResourceDialog::OnCommand(id, code, control);
  // The link is opened before the dialog ends, and DoModal then returns kLinkCommand.
  MonDoQuintorLink(kLinkLetter, kLinkContext, Settings().modelCode);
  EndDialog(kLinkCommand);
  return TRUE;
}

}  // namespace statmon
