/*
 * Runs a modal prompt whose text control is blanked as soon as it opens.
 */
#include "insertdisk.h"

BOOL CInsertDisk::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  SetDlgItemTextW(hwnd_, kText, u"");
  return TRUE;
}

int CInsertDisk::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CInsertDisk dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}
