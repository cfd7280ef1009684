/*
 * Shows the latest error report in a dialog and draws its own icon while minimised. StartDisplay
 * builds the dialog and hands it to RunDisplay; OnInitDialog then picks the text, and OnMessage
 * handles the icon cases before passing the rest to the base class.
 */
#include "alertdialog.h"

#include <nt/gdi.h>

#include "engine_lock.h"
#include "errors.h"
#include "symbol.h"

namespace {

constexpr int kIconSide = 32;  // a standard icon

}  // namespace

CAlertDialog::CAlertDialog(CDisplayActionThread* thread)
    : CDisplayDialog(kTemplate, thread), icon_(LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(kIcon))) {}

BOOL CAlertDialog::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  // Without a symbol table the dialog keeps its template text and is not brought forward.
  if (!GetSymbolTable()) return TRUE;
  WString text;
  bool generic = false;
  {
    // The report is read under the engine lock into locals, so the lock is already released when
    // the symbol is resolved and the window is updated.
    CEngineLock lock;
    if (CErrorObject* error = GetLastErrorObject()) {
      text = error->GetText();
      generic = error->GenericAlertText();
    }
  }
  // An engine report shows the script's general text when it has one; a
  // dialog's own report shows its message.
  bool found = true;
  if (generic) {
    WString fatal;
    found = ResolveSymbol(u"IDS_FATAL_INSTALLATION_ERROR", fatal);
    if (found) text = fatal;
  }
  SetDlgItemTextW(hwnd_, kText, text.c_str());
  if (found) ComeForward();
  return TRUE;
}

BOOL CAlertDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_QUERYDRAGICON) {
    *result = reinterpret_cast<LRESULT>(icon_);
    return TRUE;
  }
  if (message == WM_PAINT && IsIconic(hwnd_)) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    const int side = kIconSide;
    // Centres the icon, rounding up: a client width of 35 gives (35 - 32 + 1) / 2 = 2.
    DrawIcon(dc, (client.right - side + 1) / 2, (client.bottom - side + 1) / 2, icon_);
    EndPaint(hwnd_, &ps);
    *result = 0;
    return TRUE;
  }
  return CDisplayDialog::OnMessage(message, wParam, lParam, result);
}

int CAlertDialog::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CAlertDialog dialog(thread);
  return RunDisplay(dialog, keepThread, thread, true);
}
