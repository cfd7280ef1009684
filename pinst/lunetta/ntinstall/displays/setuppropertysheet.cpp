/*
 * Joins four pages into one wizard and answers Cancel and Help on their behalf. The pages pass
 * their window, and for help their index, to the sheet, which opens the dialogs over the page's
 * parent. Those dialogs take the display thread, so RunWizard stores it before any page can
 * appear.
 */
#include "setuppropertysheet.h"

#include "areyousuredialog.h"
#include "displaycommon.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"setuppropertysheet";

}  // namespace

CSetupPropertySheet::CSetupPropertySheet()
    : fw::PropertySheet(ResourceString(kCaption)),
      localPort(this, 0),
      checkCommunication(this, 1),
      networkPort(this, 2),
      networkBrowse(this, 3) {
  // The order must match the indexes given to the pages above: ShowHelp chooses by them, and the
  // network page jumps to the browse page by its position, 3.
  AddPage(&localPort);
  AddPage(&checkCommunication);
  AddPage(&networkPort);
  AddPage(&networkBrowse);
  SetWizardMode();
  flags |= PSH_HASHELP;
}

INT_PTR CSetupPropertySheet::RunWizard(CDisplayActionThread* thread) {
  thread_ = thread;
  return DoModal();
}

BOOL CSetupPropertySheet::QueryCancel(HWND page) {
  CAreYouSureDialog question(thread_, GetParent(page));
  const INT_PTR answer = question.DoModal();
  // OK in the question means carrying on, so the cancel is refused.
  if (answer == IDOK) return FALSE;
  if (answer == IDCANCEL && thread_) thread_->SetDisplaySucceeded(0);
  return TRUE;
}

void CSetupPropertySheet::ShowHelp(int pageIndex, HWND page) {
  if (pageIndex == 0) {
    CLocalPortHelp help(thread_, GetParent(page));
    if (NotShown(help.DoModal())) DisplayFailed(kSource, __LINE__, u"\nUnable to Display the Local Port Help Dialog\n");
  } else if (pageIndex == 1) {
    CCheckCommunicationHelp help(thread_, GetParent(page));
    if (NotShown(help.DoModal()))
      DisplayFailed(kSource, __LINE__, u"\nUnable to Display the Check Communication Help Dialog\n");
  }
}

BOOL CSetupPage::OnQueryCancel() { return sheet_->QueryCancel(hwnd_); }

void CSetupPage::OnHelp() { sheet_->ShowHelp(index_, hwnd_); }

void CSetupPage::Buttons(DWORD flags, WView source, WView failureLine) {
  if (!SetWizardButtons(flags)) DisplayFailed(source, __LINE__, failureLine);
}

bool StoreText(WView name, WView value) { return StoreSymbol(name, value, u"string", true); }
