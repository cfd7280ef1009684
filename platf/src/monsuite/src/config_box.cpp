/*
 * Runs a small dialog with one text in normal weight and an etched frame. Its only state is the
 * font, whose handle sits directly in DWLP_USER from WM_INITDIALOG to WM_DESTROY.
 */
#include "config_box.h"

#include "dialog_drawing.h"
#include "dialog_state.h"

namespace statmon {
namespace {

constexpr int kTextControl = 882;
// The item actions on which the frame is drawn: entire, selection, focus.
constexpr UINT kFrameActions = 1 | 2 | 4;

}  // namespace

INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The value is null if no font could be made, which is why WM_DESTROY tests it before
      // deleting.
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(SetNormalWeightFont(dialog, {kTextControl})));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Closing from the system menu gives IDCANCEL, so the caller can tell it from the OK
        // button.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Only the frame is drawn here; FALSE reports other owner-drawn controls as not handled.
      if (int(item->CtlID) != kEtchedFrameControl) return FALSE;
      if (item->itemAction & kFrameActions)
        DrawEtchedFrame(item->hDC, item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
      // For the colour messages a dialog procedure returns the brush itself, not TRUE.
      return reinterpret_cast<INT_PTR>(DialogCtlColor(reinterpret_cast<HDC>(wParam)));
    case WM_DESTROY:
      if (auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(dialog, DWLP_USER))) DeleteObject(font);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace statmon
