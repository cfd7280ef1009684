/*
 * Starts the setup that belongs to the chosen language. InitInstance finds the launcher's own
 * folder, runs the dialog on it, and uses the resulting code both for the working directory and
 * for the path of the program started there. An empty code ends the sequence before anything is
 * started.
 */
#include "setup_app.h"

#include <nt/file.h>
#include <nt/module.h>
#include <nt/process.h>
#include <nt/strings.h>
#include <plat/text.h>

#include "language_dialog.h"

namespace langsetup {

std::string LauncherDirectory() {
  WCHAR name[256] = {};
  const DWORD n = GetModuleFileNameW(nullptr, name, 256);
  std::u16string directory(name, n < 256 ? n : 255);
  CharUpperW(directory.data());
  const size_t cut = directory.find_last_of(u'\\');
  // The backslash is kept at first so that "D:\" can be recognised by its three characters;
  // "D:\SETUP\" then loses it.
  directory.resize(cut == std::u16string::npos ? 0 : cut + 1);
  const bool driveRoot = directory.size() == 3 && directory[1] == u':';
  if (!directory.empty() && !driveRoot) directory.pop_back();
  return plat::WideToAnsi(directory);
}

std::string SetupFolder(const std::string& launcherDirectory, const char* code) {
  std::string folder = launcherDirectory + "\\winnt";
  if (*code) folder += std::string("\\") + code;
  return folder;
}

std::string SetupCommandLine(const std::string& setupFolder, const std::string& commandLine) {
  return setupFolder + "\\setupmain.exe " + commandLine;
}

BOOL CSetupApp::InitInstance() {
  const std::string directory = LauncherDirectory();
  CLanguageDialog dialog(directory);
  dialog.DoModal();
  // An unusable list chose nothing; the launcher then starts nothing either,
  // as silently as the list failed.
  if (!*dialog.chosenCode()) return TRUE;
  const std::string folder = SetupFolder(directory, dialog.chosenCode());
  // Set before WinExec because the new process inherits the launcher's current directory.
  SetCurrentDirectoryA(folder.c_str());
  WinExec(SetupCommandLine(folder, plat::WideToAnsi(commandLine())).c_str(), SW_SHOWMAXIMIZED);
  return TRUE;
}

}  // namespace langsetup
