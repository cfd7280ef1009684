/*
 * Runs the decision while the dialog is being initialised and shows the result in a combo box.
 * OnInitDialog reads the list, classifies it, probes the environment and fills the box, then ends
 * the dialog itself when there is nothing to ask. The code is stored before the user acts, so OnOK
 * only replaces it and OnCancel can leave it alone.
 */
#include "language_dialog.h"

#include <cstring>

#include <nt/dialog.h>
#include <nt/sysinfo.h>

#include "environment_probe.h"

namespace langsetup {

CLanguageDialog::CLanguageDialog(std::string launcherDirectory, HWND parent)
    : fw::Dialog(kLanguageTemplate, parent), launcherDirectory_(std::move(launcherDirectory)) {}

void CLanguageDialog::Choose(int entry) {
  std::memset(chosenCode_, 0, sizeof chosenCode_);
  std::memcpy(chosenCode_, entries_[size_t(entry)].code, sizeof entries_[0].code);
}

BOOL CLanguageDialog::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  const LANGID system = GetSystemDefaultLangID();
  systemPrimary_ = system & 0x3FF;
  systemSublanguage_ = system >> 10;
  if (!ReadLanguageList(ListFileOf(launcherDirectory_), &entries_)) {
    // Ending before Choose has run leaves chosenCode_ empty, which is how the caller learns that
    // the list was unusable.
    EndDialog(IDCANCEL);
    return TRUE;
  }
  roles_ = Classify(entries_, system);
  if (roles_.english < 0) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  environment_ = ProbeEnvironment();

  const LanguageChoice choice = Decide(entries_, roles_, environment_);
  for (int entry : choice.lines)
    SendDlgItemMessage(kLanguageBox, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(entries_[size_t(entry)].displayName));
  SendDlgItemMessage(kLanguageBox, CB_SETCURSEL, 0);
  Choose(choice.chosen);
  if (!choice.showDialog) EndDialog(IDOK);
  return TRUE;
}

void CLanguageDialog::OnOK() {
  const HWND box = GetDlgItem(kLanguageBox);
  const LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (index >= 0) {
    WCHAR text[64] = {};
    if (SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(index), 0) < 64)
      SendMessageW(box, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    selection_ = text;
    for (int i = 0; i < int(entries_.size()); ++i)
      if (selection_ == entries_[size_t(i)].displayName) {
        Choose(i);
        break;
      }
  }
  EndDialog(IDOK);
}

// Cancel keeps English, which was chosen when the dialog opened.
void CLanguageDialog::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace langsetup
