/*
 * Asks for confirmation before an uninstall, once the user is known to be an administrator, and
 * shows the dialog at its end. A refusal, by the user or by the administrator check, clears the
 * thread's succeeded flag. The value StartDisplay returns is separate from that answer.
 */
#include "uninstalldialogs.h"

#include <nt/sync.h>
#include <nt/time.h>

#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kConfirmSource[] = u"uninstareyousuredlg";
constexpr char16_t kCompleteSource[] = u"uninstallcompletedialog";

}  // namespace

BOOL CUninstAreYouSure::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  WString product;
  if (!ResolveSymbol(u"Product", product))
    DisplayFailed(kConfirmSource, __LINE__, u"\nCould not resolve the Product symbol\n");
  SetDlgItemTextW(hwnd_, kText, FormatText(ResourceString(kQuestion), {product}).c_str());
  ComeForward();
  return TRUE;
}

BOOL CUninstAreYouSure::OnCommand(WORD id, WORD code, HWND control) {
  if (code != BN_CLICKED) return CDisplayDialog::OnCommand(id, code, control);
  // Yes leaves the succeeded flag alone; No has to clear it, because StartDisplay returns 1 for
  // both answers.
  if (id == IDYES) {
    EndDialog(IDOK);
    return TRUE;
  }
  if (id == IDNO) {
    thread_->SetDisplaySucceeded(0);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return CDisplayDialog::OnCommand(id, code, control);
}

int CUninstAreYouSure::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  UseDisplayResources(thread);
  Sleep(kBackgroundDelayMs);
  WaitForBackgroundWindow();
  CUninstAreYouSure dialog(thread);
  keepThread = 0;
  CLog* log = GetLog();
  // Starts as false, so a missing symbol table or symbol counts as not being an administrator.
  bool administrator = false;
  if (!GetSymbolTable()) {
    DisplayFailed(kConfirmSource, __LINE__, u"\nCould not get symbol table\n");
  } else if (!GetBoolSymbol(u"IsAdministrator", administrator)) {
    DisplayFailed(kConfirmSource, __LINE__, u"\nCould not resolve IsAdministrator symbol\n");
  }
  if (!administrator) {
    LogText(log, u"\nUser is not System Administrator\n");
    ReportProjectError(0, __LINE__, kConfirmSource, kPrjNotAdministrator);
    thread->SetDisplaySucceeded(0);
    return 1;
  }
  LogText(log, u"\nUser is System Administrator\n");
  // Only IDABORT gives 0; a No still counts as a dialog that ran.
  return dialog.DoModal() == IDABORT ? 0 : 1;
}

BOOL CUninstallCompleteDialog::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  if (!ComeForward()) DisplayFailed(kCompleteSource, __LINE__, u"\nUnable to display the Uninstall Complete dialog.\n");
  return TRUE;
}

int CUninstallCompleteDialog::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CUninstallCompleteDialog dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}
