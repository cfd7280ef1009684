/*
 * Runs the About dialog and, on a double-click with Ctrl held for certain models, a second dialog
 * with six version numbers. WM_INITDIALOG allocates an AboutState and puts it in DWLP_USER, where
 * the drawing and double-click branches read it back until WM_DESTROY frees it. The large picture
 * lives in the shared DialogState instead and goes in End, the path both ways of closing take.
 * Messages that find no state skip the work that needs one.
 */
#include "about_box.h"

#include <cstdio>

#include <devstate.h>
#include <msgmon.h>
#include <settings_access.h>

#include "dialog_drawing.h"
#include "dialog_state.h"
#include "monitor_settings.h"

namespace statmon {
namespace {

constexpr int kVersionControl = 831;
constexpr int kBidiPictureControl = 1440;
constexpr int kFirstVersionControl = 560;
constexpr WPARAM kControlKey = 0x0008;  // MK_CONTROL
constexpr UINT kDoubleClick = 0x0203;   // WM_LBUTTONDBLCLK
// Only these models answer the version request.
constexpr int32_t kVersionModels[] = {16, 21, 22};

// What one open About box holds (DWLP_USER).
struct AboutState {
  // Borrowed from the dialog's init parameter and not deleted here, so it must outlive the box. It
  // may be null, which the users below check.
  const AboutPrinter* printer = nullptr;
  // Owned by this state and deleted in WM_DESTROY; null when no font could be made.
  HFONT font = nullptr;
};

AboutState* StateOf(HWND dialog) { return reinterpret_cast<AboutState*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

bool AnswersVersions(int32_t model) {
  for (int32_t m : kVersionModels)
    if (m == model) return true;
  return false;
}

// The picture pointer is cleared after deletion so that nothing draws with a dead handle from the
// shared state. Closing by the system menu also ends with IDOK.
void End(HWND dialog) {
  DialogState& state = Dialogs();
  if (state.aboutPicture) DeleteObject(state.aboutPicture);
  state.aboutPicture = nullptr;
  EndDialog(dialog, IDOK);
}

void DrawItem(HWND dialog, const AboutPrinter* printer, const DRAWITEMSTRUCT& item) {
  // The frame and the printer picture are drawn only for a full redraw, not when just the focus or
  // selection changes. DrawBitmapCentred makes the same test for the other pictures.
  const bool whole = item.itemAction & ODA_DRAWENTIRE;
  switch (int(item.CtlID)) {
    case kSharedPictureControl: DrawBitmapCentred(dialog, &item, Dialogs().sharedPicture); break;
    case kEtchedFrameControl:
      if (whole) DrawEtchedFrame(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
      break;
    case kBidiPictureControl:
      if (printer && BidiEnabled(const_cast<WCHAR*>(printer->port.c_str()),
                                 const_cast<WCHAR*>(printer->printerName.c_str())))
        DrawBitmapCentred(dialog, &item, Dialogs().aboutPicture);
      break;
    case kPrinterPictureControl:
      if (whole && printer && printer->firstBitmap) {
        HMODULE resources = static_cast<HMODULE>(UlongToHandle(Dialogs().resources));
        if (HANDLE bitmap = MonLoadErrorBitmap(resources, printer->firstBitmap)) {
          DrawBitmapCentred(dialog, &item, static_cast<HBITMAP>(bitmap));
          // The bitmap is loaded afresh for each draw, so it must be released here once it has
          // been copied.
          DeleteObject(bitmap);
        }
      }
      break;
    default: break;
  }
}

void ShowVersions(const AboutPrinter* printer) {
  // Zeroed first, so without a printer or a findState the dialog shows six zeros.
  _devstate state{};
  if (printer && printer->findState) printer->findState(state, kVersionRequest);
  std::array<uint32_t, 6> versions{};
  for (size_t i = 0; i < versions.size(); ++i) versions[i] = state.versions[i];
  VersionDialog(versions).DoModal();
}

}  // namespace

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = new AboutState{reinterpret_cast<const AboutPrinter*>(lParam), nullptr};
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
      HINSTANCE resources = static_cast<HINSTANCE>(UlongToHandle(Dialogs().resources));
      Dialogs().aboutPicture = LoadBitmapW(resources, MAKEINTRESOURCEW(kAboutPicture));
      SetDlgItemTextW(dialog, kVersionControl, kVersionText);
      state->font = SetNormalWeightFont(dialog, {kVersionControl, 832, 830});
      return TRUE;
    }
    case WM_DRAWITEM:
      if (AboutState* state = StateOf(dialog))
        DrawItem(dialog, state->printer, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        End(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 still
      // matches SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        End(dialog);
        return TRUE;
      }
      return FALSE;
    case kDoubleClick:
      if ((wParam & kControlKey) && AnswersVersions(Settings().modelCode))
        if (AboutState* state = StateOf(dialog)) ShowVersions(state->printer);
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
      return reinterpret_cast<INT_PTR>(DialogCtlColor(reinterpret_cast<HDC>(wParam)));
    case WM_DESTROY:
      if (AboutState* state = StateOf(dialog)) {
        if (state->font) DeleteObject(state->font);
        delete state;
        // Cleared so that a message after this one finds null, not the freed state.
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
      }
      return FALSE;
    default: return FALSE;
  }
}

VersionDialog::VersionDialog(const std::array<uint32_t, 6>& versions) : Dialog(kVersionTemplate, nullptr) {
  for (size_t i = 0; i < versions.size(); ++i) {
    char text[16];
    // Eight digits at least, with a prefix except for zero: 0x1234 gives "0x00001234" and 0 gives
    // "00000000". The longest result is 10 characters, so 16 are enough.
    std::snprintf(text, sizeof text, "%#8.8lx", static_cast<unsigned long>(versions[i]));
    for (const char* p = text; *p; ++p) texts_[i] += char16_t(*p);
  }
}

void VersionDialog::DoDataExchange(fw::DataExchange& dx) {
  // The six controls must have consecutive ids, 560 to 565, in the order of the versions.
  for (size_t i = 0; i < texts_.size(); ++i) fw::DdxText(dx, kFirstVersionControl + int(i), texts_[i]);
}

}  // namespace statmon
