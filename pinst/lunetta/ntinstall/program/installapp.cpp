#include "installapp.h"

#include <nt/module.h>
#include <nt/process.h>

#include "backgroundwnd.h"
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

bool WantsBackground(WView commandLine) { return Contains(commandLine, u"-W") || Contains(commandLine, u"-w"); }

}  // namespace

BOOL CInstallApp::InitInstance() {
  const WString commandLine = GetCommandLineW();
  CBackgroundWnd background;
  CNullBackgroundWnd hidden;
  if (WantsBackground(commandLine)) {
    // Without setupres the program's own resources stay in use.
    if (HMODULE resources = LoadLibraryW(u"setupres.DLL")) SetResourceModule(resources);
    if (!background.CreateBackgroundWindow()) return FALSE;
    UpdateWindow(background.hwnd());
    mainWindow = background.hwnd();
  } else {
    if (!hidden.Create(instance())) return FALSE;
    mainWindow = hidden.Handle();
  }
  // The run reads the whole command line, the program's name included.
  failed_ = !RunSetup(OwnName(), commandLine);
  mainWindow = nullptr;
  return TRUE;
}

int CInstallApp::ExitInstance() { return failed_ ? kExitFailed : Application::ExitInstance(); }
