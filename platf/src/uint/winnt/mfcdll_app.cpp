// The library's application object: sheetres becomes the resource module
// of every template, string and picture the pages load.
#include "mfcdll_app.h"

#include <cssystem.h>

BOOL C_MfcdllApp::InitInstance() {
  if (CSLoadLibrary(kResourceLibrary, &sheetres_) != 0 || sheetres_ == 0) {
    sheetres_ = 0;
    return FALSE;
  }
  SetResourceModule(HandleFrom32<HINSTANCE>(sheetres_));
  return TRUE;
}

int C_MfcdllApp::ExitInstance() {
  if (sheetres_) {
    SetResourceModule(instance());
    CSFreeLibrary(sheetres_);
    sheetres_ = 0;
  }
  return 0;
}
