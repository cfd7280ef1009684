// ExecuteActions: Wait, step lines, running steps, uninstall lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nt/user.h>
#include <plat/root.h>

#include <filesystem>

#include "errors.h"
#include "executeaction.h"
#include "routine_fixture.h"
#include "routines.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string Host(const std::u16string& win) {
  std::string host;
  plat::path::ToHost(win, &host);
  return host;
}

class ExecuteActions : public RoutineTest {
 protected:
  // A Product "Step" with one ExecuteAction "Exec" of these extra lines.
  int RunExec(const std::string& lines, const std::string& mark = "", const std::string& more = "") {
    // The mark follows the action's name in the product's list, for example ",optional" or
    // ",uninstall". Further sections go last, since text placed before the end of lines would cut
    // the Exec section short.
    return Run("[Step]\n0=Exec" + mark + "\n[Exec]\nType=ExecuteAction\n" + lines + more);
  }
};

TEST_F(ExecuteActions, WaitIsRequiredAndMatchedWithoutRegardToCase) {
  struct Case {
    const char* lines;
    int result;
    size_t errors;
    int32_t wait;
  } cases[] = {
      {"0=!DLL!x!SetupIOInstallName\n", 0, 0, 0},  // no Wait, although the line is valid
      {"Wait=\n", 0, 0, 0},
      {"Wait=t\n", 1, 0, 1},
      {"Wait=true\n", 1, 0, 1},
      {"Wait=f\n", 1, 0, 0},
      {"Wait=false\n", 1, 0, 0},
      {"Wait=maybe\n", 0, 1, 0},
  };
  for (const Case& c : cases) {
    WriteFile(u"C:\\setup\\install.ini", std::string("[Exec]\nType=ExecuteAction\n") + c.lines);
    // Clears the errors of the case before, so that the count belongs to this line alone.
    DeleteErrorObjects();
    CExecuteAction action(u"Exec", u"ExecuteAction", false);
    EXPECT_EQ(action.ReadFromCfg(*OpenCfgFile(u"$(INIFILE)")), c.result) << c.lines;
    EXPECT_EQ(ErrorCount(), c.errors) << c.lines;
    // The Wait value is compared only after a successful read; a refused section makes no promise
    // about it.
    if (c.result) {
      EXPECT_EQ(action.Wait(), c.wait) << c.lines;
    }
  }
  // The last case is the one with "maybe", and its error is still listed because the loop clears
  // errors only at the start of a case.
  EXPECT_EQ(Errors().back(), "The program section Exec has the Wait value maybe; it must be TRUE or FALSE.");
}

TEST_F(ExecuteActions, StepLinesNeedTheirFieldCounts) {
  struct Case {
    // The first character is the line's separator, so "!" and "#" lines split alike. After the
    // type, a Pgm line has the program, its directory, a copy list and an uninstall command; a DLL
    // line has the library, a routine, a copy list and an uninstall routine. In
    // "!Pgm!prog!C:\!!undo" the copy list is empty, which is accepted because an uninstall command
    // follows, while a lone trailing separator is refused.
    const char* line;
    int result;
    const char* error;  // the reported text, or "" for none
  } cases[] = {
      {"!Pgm!prog", 0, ""},
      {"!Pgm!prog!C:\\", 1, ""},
      {"!Pgm!prog!C:\\!", 0, ""},
      {"!Pgm!prog!C:\\!!undo", 1, ""},
      {"!DLL!lib!!!", 0, ""},  // neither routine nor uninstall routine
      {"!DLL!lib!!!Undo", 1, ""},
      {"!DLL!lib!Do", 1, ""},
      {"!DLL!lib", 0, ""},
      {"#cmd#x", 1, ""},
      {"#cmd#x#", 0, ""},
      {"#cmd#x##y", 1, ""},
      {"!Pgm", 0, "The program line Pgm of section Exec has too few fields."},
      {"!Run!x!y", 0, "The program step type Run is not known; it must be Pgm, Cmd or DLL."},
  };
  for (const Case& c : cases) {
    WriteFile(u"C:\\setup\\install.ini", std::string("[Exec]\nType=ExecuteAction\nWait=F\n0=") + c.line + "\n");
    DeleteErrorObjects();
    CExecuteAction action(u"Exec", u"ExecuteAction", false);
    EXPECT_EQ(action.ReadFromCfg(*OpenCfgFile(u"$(INIFILE)")), c.result) << c.line;
    const std::string expected = c.error;
    // Only the line with too few fields and the unknown step type are reported. The other refused
    // lines fail without a message, so a caller cannot rely on finding an error.
    EXPECT_EQ(ErrorCount(), expected.empty() ? 0u : 1u) << c.line;
    // Testing the count again keeps front() away from an empty list when the expectation above has
    // failed.
    if (!expected.empty() && ErrorCount()) {
      EXPECT_EQ(Errors().front(), expected);
    }
  }
}

TEST_F(ExecuteActions, StepsAreReadUntilTheFirstEmptyLineAndNamedAfterTheirAction) {
  WriteFile(u"C:\\setup\\install.ini", "[Exec]\nType=ExecuteAction\nWait=T\n0=!DLL!a!X\n1=!pgm!p!C:\\\n3=!DLL!b!Y\n");
  CExecuteAction action(u"Exec", u"ExecuteAction", false);
  ASSERT_EQ(action.ReadFromCfg(*OpenCfgFile(u"$(INIFILE)")), 1);
  ASSERT_EQ(action.Steps().size(), 2u);
  EXPECT_EQ(action.Steps()[0]->Section(), u"Exec0");
  EXPECT_EQ(action.Steps()[1]->Section(), u"Exec1");
  EXPECT_EQ(action.Steps()[1]->Type(), u"pgm");
  EXPECT_NE(dynamic_cast<CExecutePgm*>(action.Steps()[1]), nullptr);
  EXPECT_EQ(action.Steps()[0]->Action(), &action);
}

TEST_F(ExecuteActions, DllStepsFindTheInstallersOwnRoutinesWhateverTheLibrary) {
  // SetupIOInstallName leaves a visible trace: it sets IODllName from QZIOName when IsNEC is FALSE
  // and from NECIOName when it is TRUE. The tests use this to tell whether a step ran.
  ASSERT_TRUE(StoreSymbol(u"IsNEC", u"FALSE", u"bool", false));
  ASSERT_TRUE(StoreSymbol(u"NECIOName", u"necio.dll", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"QZIOName", u"qzio.dll", u"string", false));
  EXPECT_EQ(RunExec("Wait=F\n0=!DLL!nosuch.dll!SetupIOInstallName\n"), 1);
  EXPECT_EQ(Value(u"IODllName"), u"qzio.dll");
  EXPECT_EQ(ErrorCount(), 0u);

  EXPECT_EQ(RunExec("Wait=F\n0=!DLL!setupeng.exe!setupioinstallname\n"), 0);  // export names are exact
  EXPECT_EQ(RunExec("Wait=F\n0=!DLL!setupeng.exe!Nope\n"), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The routine setupioinstallname could not be found.",
                                                "The routine Nope could not be found."}))
      << "reported once, by the lookup";
}

// The program's one table of routines that scripts name: every script
// routine a step may call, and none of them for another kind of caller.
TEST_F(ExecuteActions, TheRoutineTableGivesEachKindOfCallerOnlyItsOwn) {
  HMODULE self = GetModuleHandleW(nullptr);
  for (const char16_t* name :
       {u"AddPortMonitor", u"DeletePortMonitor", u"DoesQZECPNeedInstall", u"StopQZECP", u"StartQZECP",
        u"SetupIOInstallName", u"AddPrinterDriverW", u"DeletePrinterDriverW", u"AddPrinterW", u"DeletePrinter",
        u"DoSetPrinterData", u"SetPrinterAttributes", u"FlagKeysInUse", u"GetCurrentPrinterFriendlyName",
        u"InstAction_CreateBvcpCfg"}) {
    const std::string n = Narrow(name);
    EXPECT_NE(GetProcByName(self, name, RoutineKind::kScript), nullptr) << n;
    EXPECT_EQ(GetProcByName(self, name, RoutineKind::kDisplay), nullptr) << n;
    EXPECT_EQ(GetProcByName(self, name, RoutineKind::kThreadStarter), nullptr) << n;
  }
  // Fifteen names, each refused for two kinds of caller, make 30 reports; the fifteen successful
  // lookups add none.
  EXPECT_EQ(ErrorCount(), 30u);
  // A routine that needs arguments cannot be called from a step.
  EXPECT_EQ(GetProcByName(self, u"Start1284ByName", RoutineKind::kScript), nullptr);
}

TEST_F(ExecuteActions, UninstallLinesCarryExpandedTextsAndAFreeSeparator) {
  ASSERT_TRUE(StoreSymbol(u"DIR", u"C:\\setup", u"string", false));
  EXPECT_EQ(RunExec("Wait=F\n"
                    "0=#Pgm#pgm_child first#$(DIR)##pgm_child undo!\n"
                    "1=!DLL!lib!!!DeletePortMonitor\n"
                    "2=!Pgm!pgm_child second!C:\\\n"),
            1);
  // The third step has no uninstall command and leaves no line. In the others $(DIR) is already
  // expanded, the type Pgm is written in capitals, and Wait=F becomes FALSE.
  const std::string u = Uninstall();
  // "!" occurs in the first line's texts, so its separator is the next free one.
  EXPECT_THAT(u, HasSubstr("0=\"PGM\"pgm_child undo!\"C:\\setup"));
  EXPECT_THAT(u, HasSubstr("1=!DLL!lib!DeletePortMonitor"));
  EXPECT_THAT(u, Not(HasSubstr("second")));
  EXPECT_THAT(u, HasSubstr("Type=ExecuteAction"));
  EXPECT_THAT(u, HasSubstr("Wait=FALSE"));
}

// The steps write into the script the controller holds for the run, whatever
// UNINSTALLFILE names by now; a run whose controller holds none (an
// uninstall run) gets no lines, even with UNINSTALLFILE defined.
TEST_F(ExecuteActions, StepLinesGoToTheControllersUninstallScript) {
  const std::string script = "[Step]\n0=Exec\n[Exec]\nType=ExecuteAction\nWait=F\n0=!Pgm!pgm_child x!C:\\!!undo\n";
  // The controller gets held.ini as its uninstall script, so the line must appear there and the
  // usual uninstall file must stay empty.
  EXPECT_EQ(RunWith(script, u"Step", OpenCfgFile(u"C:\\setup\\held.ini")), 1);
  FreeCfgFiles();
  EXPECT_THAT(ReadFile(u"C:\\setup\\held.ini"), HasSubstr("0=!PGM!undo!C:\\"));
  EXPECT_EQ(Uninstall(), "");

  EXPECT_EQ(RunWith(script, u"Step", nullptr), 1);
  FreeCfgFiles();
  EXPECT_EQ(Uninstall(), "");
  EXPECT_EQ(ErrorCount(), 0u);
}

// Each copy list takes a file its step made (the program's output, the
// routine's BVCP.CFG), so it finds it only when it runs after the step. A
// step that fails runs no copy list, and what the lists copied is not
// recorded for the uninstall run.
TEST_F(ExecuteActions, ACopyListRunsAfterItsStep) {
  ASSERT_TRUE(StoreSymbol(u"BVCPPATH", u"C:\\setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"PORTNC", u"LPT2", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"BVCP_PNUM", u"7", u"number", false));
  ASSERT_TRUE(std::filesystem::create_directories(Host(u"C:\\Target")));
  const std::string lists =
      "[PgmFiles]\nType=CopyFilesAction\n0=|C:\\pgm.txt|Disk 1|C:\\Target\\|0\n"
      "[DllFiles]\nType=CopyFilesAction\n0=|C:\\setup\\BVCP.CFG|Disk 1|C:\\Target\\|0\n"
      "[Never]\nType=CopyFilesAction\n0=|C:\\setup\\install.ini|Disk 1|C:\\Target\\|0\n";
  // Waiting matters for the first step: the program must have written pgm.txt before the copy list
  // PgmFiles looks for it.
  EXPECT_EQ(RunExec("Wait=T\n"
                    "0=!Pgm!pgm_child made!C:\\!PgmFiles!pgm_child undo\n"
                    "1=!DLL!lib!InstAction_CreateBvcpCfg!DllFiles!DeletePortMonitor\n",
                    "", lists),
            1)
      << ::testing::PrintToString(Errors());
  EXPECT_EQ(ReadFile(u"C:\\Target\\pgm.txt"), "C:\\|made\n");
  // The length is given because the content has zero bytes, at which a plain literal would end.
  EXPECT_EQ(ReadFile(u"C:\\Target\\BVCP.CFG"), std::string("\x01\x00\x07\x00", 4));
  const std::string u = Uninstall();
  EXPECT_THAT(u, HasSubstr("0=!PGM!pgm_child undo!C:\\"));
  EXPECT_THAT(u, HasSubstr("1=!DLL!lib!DeletePortMonitor"));
  EXPECT_THAT(u, Not(HasSubstr("Files]")));
  EXPECT_THAT(u, Not(HasSubstr("DeleteFilesAction")));

  // Nope cannot be found, so the step fails. Its list Never would copy install.ini, and the
  // missing copy in Target shows that the list was not run.
  EXPECT_EQ(RunExec("Wait=T\n0=!DLL!lib!Nope!Never!\n", "", lists), 0);
  EXPECT_FALSE(std::filesystem::exists(Host(u"C:\\Target\\install.ini")));
}

TEST_F(ExecuteActions, AnActionWithoutUninstallLinesWritesNoSection) {
  EXPECT_EQ(RunExec("Wait=F\n0=!Pgm!pgm_child only!C:\\\n"), 1);
  EXPECT_THAT(Uninstall(), Not(HasSubstr("[Exec]")));
}

TEST_F(ExecuteActions, WaitingPgmStepRunsTheProgramInItsDirectoryAndIgnoresItsExitCode) {
  EXPECT_EQ(RunExec("Wait=TRUE\n0=!Pgm!pgm_child a b!C:\\setup\n"), 1);
  // The program writes its current directory and its arguments to this file. Because the step
  // waits, the file can be read as soon as the run returns.
  EXPECT_EQ(ReadFile(u"C:\\pgm.txt"), "C:\\setup|a b\n");
}

// The program ends only once this thread has served a message posted
// before the step ran, so the waiting step must serve messages meanwhile.
TEST_F(ExecuteActions, WaitingPgmStepServesTheThreadsMessages) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // This file is what releases the held program. It is written only when the window procedure
    // gets the message, so a step that waited without dispatching messages would never see the
    // program end.
    if (m == WM_USER) WriteFile(u"C:\\release", "go");
    return DefWindowProcW(w, m, wp, lp);
  };
  wc.lpszClassName = u"PgmWaitProbe";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND probe = CreateWindowExW(0, u"PgmWaitProbe", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  // Posting only queues the message; nothing handles it until the waiting step serves this
  // thread's queue.
  ASSERT_TRUE(PostMessageW(probe, WM_USER, 0, 0));
  EXPECT_EQ(RunExec("Wait=T\n0=!Pgm!pgm_child hold!C:\\\n"), 1);
  EXPECT_EQ(ReadFile(u"C:\\pgm.txt"), "C:\\|hold|released\n");
  DestroyWindow(probe);
}

TEST_F(ExecuteActions, PgmThatCannotStartReportsItsCommandLine) {
  ASSERT_TRUE(StoreSymbol(u"P", u"no_such_program", u"string", false));
  // The report must carry the expanded command line, with $(P) replaced, and not the text of the
  // script.
  EXPECT_EQ(RunExec("Wait=F\n0=!Pgm!$(P) -x!C:\\\n"), 0);
  EXPECT_EQ(Errors().back(), "no_such_program -x could not be started.");
}

TEST_F(ExecuteActions, UninstallOnlyActionRunsNoStepAndWritesTheirCommandLines) {
  // Under the uninstall mark a step's own command becomes the uninstall line, here "pgm_child
  // later". Nope does not exist, so success without an error shows that the routine was not even
  // looked up.
  EXPECT_EQ(RunExec("Wait=T\n0=!Pgm!pgm_child later!C:\\\n1=!DLL!lib!Nope!!\n", ",uninstall"), 1);
  EXPECT_EQ(ReadFile(u"C:\\pgm.txt"), "");
  EXPECT_EQ(ErrorCount(), 0u);
  const std::string u = Uninstall();
  EXPECT_THAT(u, HasSubstr("0=!PGM!pgm_child later!C:\\"));
  EXPECT_THAT(u, HasSubstr("Wait=TRUE"));
}

TEST_F(ExecuteActions, FailingStepStopsItsActionAndAnOptionalActionAbsorbsIt) {
  ASSERT_TRUE(StoreSymbol(u"IsNEC", u"TRUE", u"bool", false));
  ASSERT_TRUE(StoreSymbol(u"QZIOName", u"qzio.dll", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"NECIOName", u"necio.dll", u"string", false));
  // The Cmd step always fails here and comes first, so IODllName stays undefined as long as the
  // second step is not reached.
  const std::string lines = "Wait=F\n0=#Cmd#anything\n1=!DLL!lib!SetupIOInstallName\n";
  EXPECT_EQ(RunExec(lines), 0);
  EXPECT_EQ(Value(u"IODllName"), u"<none>");
  EXPECT_EQ(ErrorCount(), 0u);  // a Cmd step fails without a message

  // The optional mark turns the action's failure into success for the product, but the steps after
  // the failing one are still skipped.
  EXPECT_EQ(RunExec(lines, ",optional"), 1);
  EXPECT_EQ(Value(u"IODllName"), u"<none>");
  // After follows the absorbed failure and must run: with IsNEC TRUE its routine sets IODllName to
  // necio.dll.
  EXPECT_EQ(Run("[Step]\n0=Exec,optional\n1=After\n[Exec]\nType=ExecuteAction\n" + lines +
                "[After]\nType=ExecuteAction\nWait=F\n0=!DLL!lib!SetupIOInstallName\n"),
            1);
  EXPECT_EQ(Value(u"IODllName"), u"necio.dll");
}

TEST_F(ExecuteActions, UninstallRunReplaysTheWrittenLines) {
  // The monitor named here is not expected to exist, so the replayed DeletePortMonitor must treat
  // a monitor that is already gone as success.
  ASSERT_TRUE(StoreSymbol(u"PortMonitorName", u"Nobody's Monitor", u"string", false));
  EXPECT_EQ(Run("[Step]\n0=Exec\n[Exec]\nType=ExecuteAction\nWait=TRUE\n0=!DLL!lib!DeletePortMonitor\n", u"Step",
                false),
            1);
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ExecuteActions, TraceNamesEveryStep) {
  // The first step has an uninstall routine but no routine to run, and the trace must still name
  // it, with nothing after "Routine: ".
  EXPECT_EQ(RunExec("Wait=F\n0=!DLL!lib!!!DeletePortMonitor\n1=!Pgm!pgm_child x!C:\\!!undo x\n"), 1);
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("DLL: lib Routine: "));
  EXPECT_THAT(log, HasSubstr("Uninstall routine: DeletePortMonitor"));
  EXPECT_THAT(log, HasSubstr("Pgm: pgm_child x CurrentDir: C:\\"));
  EXPECT_THAT(log, HasSubstr("Uninstall Pgm: undo x"));
}

}  // namespace
