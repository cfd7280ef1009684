// The language-selection launcher: decides the language and starts that
// language's setup from the medium, passing its own command line on.
#pragma once

#include <string>

#include <fw/app.h>

namespace langsetup {

// The launcher's folder from its module file name: upper-cased, without the
// file name, the trailing backslash kept only at a drive root ("D:\"), in
// the ANSI code page.
std::string LauncherDirectory();

// "<directory>\winnt\<code>\setupmain.exe" with the launcher's command line,
// and the folder it runs in.
std::string SetupFolder(const std::string& launcherDirectory, const char* code);
std::string SetupCommandLine(const std::string& setupFolder, const std::string& commandLine);

class CSetupApp : public fw::Application {
 public:
  BOOL InitInstance() override;
};

}  // namespace langsetup
