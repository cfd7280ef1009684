#include "installapp.h"

#include <nt/module.h>
#include <nt/process.h>

#include "controller.h"
#include "nullbackgroundwnd.h"
#include "utility.h"

namespace {

constexpr int kExitFailed = 1;

// The program's file name without folder and extension.
WString OwnName() {
  WCHAR path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  WString name(path, n);
  size_t slash = name.find_last_of(u"\\/");
  if (slash != WString::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind(u'.');
  if (dot != WString::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

BOOL CInstallApp::InitInstance() {
  // The background window of -W comes with the dialogs; until then every
  // run has the hidden window.
  CNullBackgroundWnd window;
  if (!window.Create(instance())) return FALSE;
  mainWindow = window.Handle();
  // The run reads the whole command line, the program's name included.
  failed_ = !RunSetup(OwnName(), GetCommandLineW());
  mainWindow = nullptr;
  return TRUE;
}

int CInstallApp::ExitInstance() { return failed_ ? kExitFailed : Application::ExitInstance(); }
