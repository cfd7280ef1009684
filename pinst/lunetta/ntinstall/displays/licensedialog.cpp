/*
 * Shows the licence agreement and turns the user's answer into the display's outcome. The text is
 * put together from resource strings when the dialog opens. Accepting hides the dialog and runs
 * the port wizard inside the button's handler, so the dialog ends only after the wizard has. The
 * outcome travels in the thread's succeeded flag, which the wizard can clear again.
 */
#include "licensedialog.h"

#include "areyousuredialog.h"
#include "setuppropertysheet.h"

namespace {

constexpr char16_t kSource[] = u"licensedialog";

// The agreement's strings in order, each followed by a paragraph break or
// a line break.
struct AgreementPart {
  UINT id;
  bool paragraph;
};
constexpr bool P = true, L = false;
constexpr AgreementPart kAgreement[] = {
    {5, P},  {6, P},  {7, L},  {14, L}, {15, P}, {3, P},  {4, P},  {8, P},  {9, P},  {10, P},
    {11, P}, {12, P}, {13, P}, {83, P}, {17, P}, {18, P}, {19, P}, {20, L}, {25, L}, {33, L},
    {34, P}, {21, P}, {22, L}, {77, L}, {76, L}, {78, L}, {79, L}, {80, L}, {81, L}, {82, P},
    {23, P}, {24, P}, {35, P}, {36, P}, {71, P}, {72, P}, {73, P}, {74, P}, {75, P},
};

}  // namespace

WString CLicenseDialog::AgreementText() {
  WString text;
  for (const AgreementPart& part : kAgreement) {
    text += ResourceString(part.id);
    text += part.paragraph ? u"\r\n\r\n" : u"\r\n";
  }
  return text;
}

BOOL CLicenseDialog::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  const WString text = AgreementText();
  // Only breaks: not one string of the agreement loaded.
  const bool empty = text.find_first_not_of(u"\r\n") == WString::npos;
  // An empty text is reported here and once more below; the control is then cleared rather than
  // filled with bare breaks.
  if (empty) DisplayFailed(kSource, __LINE__, u"\nUnable to format the license agreement text strings\n");
  HWND control = GetDlgItem(kText);
  if (control) SetWindowTextW(control, empty ? u"" : text.c_str());
  if (!control || empty || !ComeForward()) DisplayFailed(kSource, __LINE__, u"\nUnable to display license dialog\n");
  return TRUE;
}

BOOL CLicenseDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && id == kAccept) {
    OnAccept();
    return TRUE;
  }
  if (code == BN_CLICKED && id == kHelp) {
    OnHelp();
    return TRUE;
  }
  return CDisplayDialog::OnCommand(id, code, control);
}

void CLicenseDialog::OnAccept() {
  // Set before the wizard runs, because a confirmed cancel in there clears the flag; set
  // afterwards, it would turn that cancel into a success.
  thread_->SetDisplaySucceeded(1);
  ShowWindow(SW_HIDE);
  CSetupPropertySheet wizard;
  wizard.RunWizard(thread_);  // its result is the display's through the succeeded flag
  EndDialog(IDOK);
}

void CLicenseDialog::OnHelp() {
  CLicenseHelp help(thread_, hwnd_);
  if (NotShown(help.DoModal())) DisplayFailed(kSource, __LINE__, u"\nUnable to Display the License Help Dialog\n");
}

void CLicenseDialog::OnCancel() {
  CAreYouSureDialog question(thread_, hwnd_);
  // Any other answer leaves the licence open and the flag as it was.
  if (question.DoModal() != IDCANCEL) return;
  thread_->SetDisplaySucceeded(0);
  EndDialog(IDCANCEL);
}

int CLicenseDialog::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CLicenseDialog dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}
