/*
 * Runs the choice of a port as a modal dialog and answers with its zero-based place in the
 * caller's list, or kNoPortChosen. The creation parameter carries the PortChoice to Init, which
 * sets the title, font and list entries; the dialog procedure later reads the selection back. That
 * index means the same port only while the list keeps the order in which Init added the entries.
 * The font handle rests in DWLP_USER from Init until WM_DESTROY.
 */
#include "port_dialog.h"

#include <msgmon.h>

#include "dialog_drawing.h"
#include "dialog_state.h"
#include "monitor_settings.h"

namespace statmon {
namespace {

constexpr int kTitleChars = 128;

// The title string of the program's message library for a request; 0
// keeps the template's.
UINT TitleOf(UINT request) {
  switch (request) {
    case 50: return 1859;
    case 51: return 1857;
    case 52:
    case 56: return 1861;
    default: return 0;
  }
}

void Init(HWND dialog, const PortChoice* choice) {
  if (!choice) return;
  if (const UINT title = TitleOf(choice->requestCode)) {
    WCHAR text[kTitleChars] = {};
    if (MonLoadString(ProgramMonitor(), title, text, kTitleChars)) SetWindowTextW(dialog, text);
  }
  HFONT font = SetNormalWeightFont(dialog, {873, 909, IDOK});
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(font));
  // With one port or none the list stays empty, so CB_GETCURSEL gives -1 and OK then ends with
  // kNoPortChosen.
  if (choice->ports.size() > 1) {
    for (const std::u16string& port : choice->ports)
      SendDlgItemMessageW(dialog, kPortList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(port.c_str()));
    SendDlgItemMessageW(dialog, kPortList, CB_SETCURSEL, WPARAM(choice->current), 0);
  }
  CentreOnDesktop(dialog);
}

}  // namespace

INT_PTR CALLBACK SelPortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: Init(dialog, reinterpret_cast<const PortChoice*>(lParam)); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        const LRESULT chosen = SendDlgItemMessageW(dialog, kPortList, CB_GETCURSEL, 0, 0);
        EndDialog(dialog, chosen >= 0 ? INT_PTR(chosen) : kNoPortChosen);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, kNoPortChosen);
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this wParam itself, so 0xF063 must still count as
      // SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        EndDialog(dialog, kNoPortChosen);
        return TRUE;
      }
      return FALSE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (int(item->CtlID) == kSharedPictureControl) DrawBitmapCentred(dialog, item, Dialogs().sharedPicture);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
      return reinterpret_cast<INT_PTR>(DialogCtlColor(reinterpret_cast<HDC>(wParam)));
    case WM_DESTROY:
      // The slot is still null when Init returned early for lack of a choice.
      if (auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(dialog, DWLP_USER))) DeleteObject(font);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace statmon
