/*
 * Drives display actions from script text to result: each test writes an install script whose step
 * D is a DisplayAction, runs it with RunStep, and compares the result with the error messages
 * raised. The outcome depends on both the script's keys and the symbol table, so some tests vary
 * the keys and others rebuild the table with a symbol left out. The last test also passes a second
 * cfg file to RunStep and checks the uninstall record written there.
 */
#include <gtest/gtest.h>

#include "cfgfile.h"
#include "display_fixture.h"
#include "errors.h"
#include "symbol.h"

namespace {

using DisplayActions = DisplayTest;

// The keys come last so that they land in [D] and may go on to open sections of their own, as the
// uninstall test does with [Files].
std::string StepScript(const std::string& keys) { return "[Step]\n0=D\n[D]\nType=DisplayAction\n" + keys; }

const std::string kBackground = StartDisplayName("CBackgroundWnd");

// DLL=x is enough for the display to be shown in the "no wait" row, but the key itself must be
// there: without it the step gives 0 and no message at all. T and false are accepted as Wait
// values, while Yes is refused.
TEST_F(DisplayActions, RunsTheNamedDisplayOrFailsWithItsMessage) {
  struct Row {
    const char* name;
    std::string keys;
    int result;
    std::vector<std::string> errors;
  } rows[] = {
      {"shown", "Wait=T\nDLL=setupres.dll\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n", 1, {}},
      {"no wait", "Wait=false\nDLL=x\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n", 1, {}},
      {"unknown display",
       "Wait=TRUE\nDLL=x\nStartDisplay=CNoSuchDialog\nResourceDLL=setupres\n",
       0,
       {"The routine CNoSuchDialog could not be found."}},
      {"no resources",
       "Wait=TRUE\nDLL=x\nStartDisplay=" + kBackground + "\nResourceDLL=nosuchres\n",
       0,
       {"The library nosuchres could not be loaded."}},
      {"bad wait",
       "Wait=Yes\nDLL=x\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n",
       0,
       {"The display section D has the Wait value Yes; it must be TRUE or FALSE."}},
      {"no library key", "Wait=TRUE\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n", 0, {}},
      {"uninstall display without copy section",
       "Wait=TRUE\nDLL=x\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\nUninstallStartDisplay=U\n",
       0,
       {"The display section D needs an uninstall copy section."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(u"C:\\setup\\install.ini", StepScript(r.keys));
    FreeCfgFiles();
    EXPECT_EQ(RunStep(u"Step", nullptr), r.result);
    EXPECT_EQ(Errors(), r.errors);
    // Errors pile up between runs, so they are dropped here to let the next row compare only its
    // own messages.
    DeleteErrorObjects();
  }
}

TEST_F(DisplayActions, BatchShowsNothingAndAScriptWithoutBatchFailsEveryDisplay) {
  // Nothing is looked up in batch mode: the display name may be anything.
  WriteFile(u"C:\\setup\\install.ini", StepScript("Wait=TRUE\nDLL=x\nStartDisplay=CNoSuchDialog\nResourceDLL=nosuchres\n"));
  // Set-up has already stored Batch as FALSE. This store goes over it, and is the only one here
  // that passes true as its last argument.
  ASSERT_TRUE(StoreSymbol(u"Batch", u"TRUE", u"bool", true));
  EXPECT_EQ(RunStep(u"Step", nullptr), 1);
  EXPECT_EQ(ErrorCount(), 0u);

  // From here the table is built by hand without Batch. The script names a display and a library
  // that work elsewhere, yet the step gives 0 and reports nothing.
  DeleteSymbolTable();
  SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
  ASSERT_TRUE(StoreSymbol(u"EXEPATH", u"C:\\setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
  WriteFile(u"C:\\setup\\install.ini", StepScript("Wait=TRUE\nDLL=x\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n"));
  FreeCfgFiles();
  EXPECT_EQ(RunStep(u"Step", nullptr), 0);
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(DisplayActions, MissingStarterSymbolIsReported) {
  DeleteSymbolTable();
  SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
  ASSERT_TRUE(StoreSymbol(u"EXEPATH", u"C:\\setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
  // Batch has to be present here, or the step would fail without a message as in the test above,
  // and the missing StartAsThread would never be reported.
  ASSERT_TRUE(StoreSymbol(u"Batch", u"FALSE", u"bool", false));
  WriteFile(u"C:\\setup\\install.ini", StepScript("Wait=TRUE\nDLL=x\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n"));
  EXPECT_EQ(RunStep(u"Step", nullptr), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"The install script does not name the display thread starter (StartAsThread)."});
}

// Only a display with an uninstall routine leaves a record, and that record
// names the uninstall routine; what its copy section copies is not recorded.
TEST_F(DisplayActions, UninstallRecordNamesTheUninstallDisplay) {
  // In the second row the record takes its StartDisplay from UninstallStartDisplay, spells Wait=F
  // out as FALSE, and keeps $(RES) as written instead of its value setupres.
  struct Row {
    const char* name;
    std::string keys;
    std::string uninstall;
  } rows[] = {
      {"none", "Wait=TRUE\nDLL=setupres.dll\nStartDisplay=" + kBackground + "\nResourceDLL=setupres\n", ""},
      {"uninstall display",
       "Wait=F\nDLL=setupres.dll\nStartDisplay=" + kBackground +
           "\nResourceDLL=$(RES)\nUninstallStartDisplay=CUninst\nUninstallCopyFileSection=Files\n"
           "[Files]\n0=|C:\\setup\\un.dll|Disk 1|C:\\setup\\copied.dll|0\n",
       "[D]\nWait=FALSE\nDLL=setupres.dll\nResourceDLL=$(RES)\nStartDisplay=CUninst\nType=DisplayAction\n"
       "\n[Step]\nIndex=0\n0=D,optional\nType=Product\n"},
  };
  ASSERT_TRUE(StoreSymbol(u"RES", u"setupres", u"string", false));
  WriteFile(u"C:\\setup\\un.dll", "u");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(u"C:\\setup\\install.ini", StepScript(r.keys));
    // The record file is emptied for each row, so that the comparison sees only what this run
    // wrote.
    WriteFile(u"C:\\setup\\u.ini", "");
    FreeCfgFiles();
    EXPECT_EQ(RunStep(u"Step", OpenCfgFile(u"C:\\setup\\u.ini")), 1);
    EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), r.uninstall);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
  }
  // The copy section of the second row did run, although the record says nothing of it: the
  // one-letter content of un.dll has arrived in copied.dll.
  EXPECT_EQ(ReadFile(u"C:\\setup\\copied.dll"), "u");
}

}  // namespace
