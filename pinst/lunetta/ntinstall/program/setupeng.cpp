// setupeng: one install or uninstall run from a script. The exit code is 1
// after a failed run, so a batch caller learns of it.
#include <nt/module.h>
#include <nt/process.h>
#include <nt/winmain.h>

#include "controller.h"
#include "nullbackgroundwnd.h"
#include "utility.h"

namespace {

constexpr int kExitSucceeded = 0;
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

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // The background window of -W comes with the dialogs; until then every
  // run has the hidden window.
  CNullBackgroundWnd window;
  if (!window.Create(instance)) return kExitFailed;
  const WString commandLine = GetCommandLineW();
  return RunSetup(OwnName(), commandLine) ? kExitSucceeded : kExitFailed;
}
