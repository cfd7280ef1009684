/*
 * Runs the setupeng program as a process of its own and judges it from outside, by its exit code,
 * the files it leaves and the windows it shows. The fixture writes a small install script before
 * each test, and some tests add a script for what they examine. Run starts a command line and
 * blocks until that process has ended, so its effects can be checked right after it returns. The
 * tests share the installer semaphore and the dialog answer file with the program, and both have
 * to be set up before the run they are meant for.
 */
#include <gtest/gtest.h>
#include <nt/kernel.h>
#include <nt/process.h>
#include <nt/registry.h>
#include <nt/sync.h>
#include <nt/user.h>
#include <plat/root.h>
#include <plat/ui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "controller.h"

namespace {

// Maps a Windows path to the host's, so that plain file calls in the test reach the same files as
// the program.
std::string Host(const std::u16string& win) {
  std::string host;
  plat::path::ToHost(win, &host);
  return host;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    ::mkdir(Host(u"C:\\setup").c_str(), 0755);
    // The script leaves $(Where) undefined. A run supplies it as -DWhere=!path, so the same script
    // serves for a directory that can be made and for one that cannot.
    std::ofstream(Host(u"C:\\setup\\install.ini"), std::ios::binary)
        << "[InstallSymbols]\n0=!CErrorObjectResourceDLL!setupmsg\n1=!LOG!C:\\setup\\install.log\n"
           "2=|InstallSteps|!Base\n3=!AlertDisplay!Alert\n4=!UNINSTALLFILE!C:\\setup\\u.ini\n[Alert]\n"
           "[Base]\n0=MakeApp\n[MakeApp]\nType=DirAction\nDir=$(Where)\nCommand=add\n";
  }

  // Runs the program to its end; its exit code.
  static DWORD Run(std::u16string commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to the command line, which is why Run takes its string by value. A
    // program that cannot be started gives DWORD(-1), distinct from the 0 and 1 the tests expect.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return DWORD(-1);
    // The wait has to come first, since asking a running process for its exit code yields
    // STILL_ACTIVE.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
  static bool Exists(const std::u16string& win) { return ::access(Host(win).c_str(), F_OK) == 0; }
};

TEST_F(Program, ExitCodeTellsTheResult) {
  EXPECT_EQ(Run(u"setupeng -IC:\\setup\\install.ini -DWhere=!C:\\App"), 0u);
  EXPECT_TRUE(Exists(u"C:\\App"));
  EXPECT_TRUE(Exists(u"C:\\setup\\u.ini"));
  // The parent C:\No does not exist, so the directory step fails and the exit code becomes 1.
  EXPECT_EQ(Run(u"setupeng -IC:\\setup\\install.ini -DWhere=!C:\\No\\App"), 1u);
  EXPECT_EQ(Run(u"setupeng -U"), 1u) << "an uninstall needs its script";
}

// The run happens while the application object's hidden main window
// exists (a step's program sees it); the window goes with the run.
TEST_F(Program, TheRunHasAHiddenMainWindowThatEndsWithIt) {
  // Wait=T holds the run until the child has finished, so the child looks for the window while the
  // run is still going on.
  std::ofstream(Host(u"C:\\setup\\window.ini"), std::ios::binary)
      << "[InstallSymbols]\n0=!CErrorObjectResourceDLL!setupmsg\n1=|InstallSteps|!Base\n2=!AlertDisplay!Alert\n"
         "3=!UNINSTALLFILE!C:\\setup\\u.ini\n[Alert]\n"
         "[Base]\n0=Look\n[Look]\nType=ExecuteAction\nWait=T\n0=!Pgm!pgm_child window!C:\\\n";
  EXPECT_EQ(FindWindowW(nullptr, u"QZ Brevant Installer"), nullptr);
  EXPECT_EQ(Run(u"setupeng -IC:\\setup\\window.ini"), 0u);
  std::ifstream seen(Host(u"C:\\pgm.txt"));
  std::stringstream text;
  text << seen.rdbuf();
  EXPECT_EQ(text.str(), "C:\\|window|hidden main window\n");
  EXPECT_EQ(FindWindowW(nullptr, u"QZ Brevant Installer"), nullptr);
}

// Another installer holds the semaphore: the run ends at once, unless -M.
TEST_F(Program, SecondInstanceAcrossProcesses) {
  // Created with a count of 0 out of 1, the semaphore is taken from the start, as if another
  // installer were running.
  HANDLE first = CreateSemaphoreW(nullptr, 0, 1, kInstallerSemaphore);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Run(u"setupeng -IC:\\setup\\install.ini -DWhere=!C:\\App"), 1u);
  // The missing directory shows that the refused run ended before its steps.
  EXPECT_FALSE(Exists(u"C:\\App"));
  EXPECT_EQ(Run(u"setupeng -IC:\\setup\\install.ini -DWhere=!C:\\App -M"), 0u);
  EXPECT_TRUE(Exists(u"C:\\App"));
  CloseHandle(first);
}

// An installer that started a program and ended: the program, still
// running, does not keep the next installer out.
TEST_F(Program, StartedProgramOutlivingTheInstallerDoesNotBlock) {
  HANDLE installer = CreateSemaphoreW(nullptr, 0, 1, kInstallerSemaphore);
  ASSERT_NE(installer, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION started{};
  std::u16string line = u"proc_child hold";
  // Handle inheritance is on, but the semaphore was created with null security attributes, so its
  // handle is not inheritable. Closing it below therefore releases the name even though the child
  // still runs.
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &started));
  CloseHandle(installer);
  EXPECT_EQ(Run(u"setupeng -IC:\\setup\\install.ini -DWhere=!C:\\App"), 0u);
  EXPECT_TRUE(Exists(u"C:\\App"));
  // The child holds on until this file appears. The wait after it keeps the process from outliving
  // the test.
  std::ofstream(plat::root::Path() + "/release") << "go";
  EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

// With -W the program starts on its background window; a display step's
// dialog runs on a display thread of the program and is answered there.
TEST_F(Program, DisplayStepRunsOnTheBackgroundWindowOfW) {
  std::ofstream(Host(u"C:\\setup\\show.ini"), std::ios::binary)
      << "[InstallSymbols]\n0=!CErrorObjectResourceDLL!setupmsg\n1=!LOG!C:\\setup\\show.log\n"
         "2=|InstallSteps|!Show\n3=!Batch!FALSE!bool\n4=!UNINSTALLFILE!C:\\setup\\u.ini\n"
         "5=!StartAsThread!_ZN20CDisplayActionThread13StartAsThreadEPFiRiPS_EiRNSt7__"
         "cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE\n6=!AlertDisplay!Alert\n"
         "[Alert]\nWait=TRUE\nDLL=setupres.dll\nResourceDLL=setupres\n"
         "StartDisplay=_ZN12CAlertDialog12StartDisplayERiP20CDisplayActionThread\n"
         "[Show]\n0=Disk\n[Disk]\nType=DisplayAction\nWait=TRUE\nDLL=setupres.dll\n"
         "StartDisplay=_ZN11CInsertDisk12StartDisplayERiP20CDisplayActionThread\nResourceDLL=setupres\n";
  // The same script runs with and without the background window, and the dialog has to be answered
  // both times.
  for (const char16_t* switches : {u" -W", u""}) {
    // The answer must be queued before the start, because Run does not return while the dialog is
    // open.
    ASSERT_TRUE(plat::ui::AddDialogAnswer("#124", "click 1"));
    EXPECT_EQ(Run(u"setupeng -IC:\\setup\\show.ini" + std::u16string(switches)), 0u);
  }
  // Both dialogs were answered.
  std::ifstream script(plat::ui::DialogScriptPath());
  // Used answers disappear from this file, so leftover text would mean a dialog that did not come
  // up.
  std::stringstream left;
  left << script.rdbuf();
  EXPECT_EQ(left.str(), "");
}

}  // namespace
