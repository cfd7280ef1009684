#include "areyousuredialog.h"

namespace {

constexpr char16_t kSource[] = u"areyousuredialog";

}  // namespace

BOOL CAreYouSureDialog::OnInitDialog() {
  fw::Dialog::OnInitDialog();  // not the thread's main window: it belongs to another dialog
  HWND text = GetDlgItem(kText);
  if (text) SetWindowTextW(text, ResourceString(kQuestion).c_str());
  if (!text || !ComeForward()) DisplayFailed(kSource, __LINE__, u"\nUnable to display the Are You Sure dialog\n");
  return TRUE;
}

BOOL CHelpDialog::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  ComeForward();
  return TRUE;
}
