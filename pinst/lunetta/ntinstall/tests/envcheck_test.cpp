/*
 * Runs the display routine CEnvCheck on described machines and checks its result, the dialog it
 * shows, the symbols it sets and the errors it reports. Define turns a Machine into symbols and a
 * free-space figure; Run then shows the check while a modal hook records the dialog and clicks it
 * away. Symbols and errors are global, so a test that runs several machines has to reset both
 * between them.
 */
#include <gtest/gtest.h>
#include <nt/user.h>
#include <plat/root.h>
#include <plat/ui.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "errors.h"
#include "symbol.h"

namespace {

constexpr char kMissing[] = "<none>";

class EnvCheck : public DisplayTest {
 protected:
  struct Machine {
    const char16_t* os = u"WinNT4.0";
    const char16_t* supported = u"|Win95|WinNT4.0";
    const char16_t* drive = u"C:";
    const char16_t* admin = u"TRUE";
    const char16_t* requiredKB = u"1000";
    uint64_t freeKB = 5000;
  };
  void Define(const Machine& m) {
    ASSERT_TRUE(StoreSymbol(u"OS", m.os, u"string", true));
    ASSERT_TRUE(StoreSymbol(u"SupportedOSList", m.supported, u"string", true));
    ASSERT_TRUE(StoreSymbol(u"OSDRIVE", m.drive, u"string", true));
    ASSERT_TRUE(StoreSymbol(u"SourcePath", u"D:\\Setup\\", u"string", true));
    ASSERT_TRUE(StoreSymbol(u"DISKSUBDIRNAME", u"disk", u"string", true));
    ASSERT_TRUE(StoreSymbol(u"RequiredDiskSpace", m.requiredKB, u"number", true));
    ASSERT_TRUE(StoreSymbol(u"IsAdministrator", m.admin, u"bool", true));
    // The machine's figure is in bytes: the default 5000 KB is stored as 5120000.
    ASSERT_TRUE(plat::machine::Set("DiskFree_C", std::to_string(m.freeKB * 1024)));
  }
  // The check's result, and the caption and text of the dialog it showed.
  int Run() {
    // The hook fills this only when a dialog opens, so an empty string after the run means that
    // none was shown.
    shown_.clear();
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      WCHAR caption[128];
      GetWindowTextW(dialog, caption, 128);
      shown_ = Narrow(caption) + ": " + ControlText(dialog, 1);
      return plat::ui::RunCommands(dialog, "click 1020");
    });
    // The counter gives each run in a test its own name: Check1, Check2 and so on.
    return ShowDisplay(*this, "CEnvCheck", "Check" + std::to_string(++runs_));
  }
  std::string shown_;
  int runs_ = 0;
};

TEST_F(EnvCheck, FailedCheckShowsItsDialogAndFailsTheAction) {
  struct Row {
    const char* name;
    Machine machine;
    int result;
    // Caption and text joined by a colon and a space. The 5000 KB of the space row are about 4.9
    // MB and show as 4, so the figure is cut and not rounded.
    std::string shown;
    // What is left in KB after the install: 5000 - 1000 gives 4000, and 5000 - 4999 gives 1. The
    // symbol stays undefined when the check fails or the free space is unknown.
    std::string available;
    std::vector<std::string> errors;
  } rows[] = {
      {"all well", {}, 1, "", "4000", {}},
      {"OS compared exactly", {.supported = u"|winnt4.0"}, 0, "Operating System: ", kMissing, {}},
      {"no administrator", {.admin = u"FALSE"}, 0, "", kMissing,
       {"You must be logged on as an administrator to install or remove the printer software."}},
      // Required equal to free is too little; the text shows whole megabytes.
      {"space boundary", {.requiredKB = u"5000"}, 0,
       "Not Enough Disk Space: The installation needs 4 MB of free disk space. Free some space and run Setup again.",
       kMissing, {}},
      {"one kilobyte to spare", {.requiredKB = u"4999"}, 1, "", "1", {}},
      // No free-space figure: the install goes on without one.
      {"free space unknown", {.drive = u"?:"}, 1, "", kMissing, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Define(r.machine);
    EXPECT_EQ(Run(), r.result);
    EXPECT_EQ(shown_, r.shown);
    EXPECT_EQ(Narrow(Value(u"AvailableDiskSpace")), r.available);
    EXPECT_EQ(Errors(), r.errors);
    // Without this reset a row would also see the errors and the AvailableDiskSpace of the row
    // before it. SetUpTable has to follow the delete, because the next Define stores into the
    // table.
    DeleteErrorObjects();
    DeleteSymbolTable();
    SetUpTable();
  }
}

// A missing symbol fails the check itself: the display thread reports it,
// and the action's status is left alone.
TEST_F(EnvCheck, MissingSymbolIsReportedAndTheDisplayFails) {
  // The table is rebuilt by hand and Define is not called, so OS is there but SupportedOSList is
  // not.
  DeleteSymbolTable();
  SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
  ASSERT_TRUE(StoreSymbol(u"EXEPATH", u"C:\\setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CPrjErrorObjectResourceDLL", u"setupprj", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"Batch", u"FALSE", u"bool", false));
  // Widens the narrow name one character at a time, which is right only while the name is plain
  // ASCII.
  WString starter(kStartAsThreadName, kStartAsThreadName + strlen(kStartAsThreadName));
  ASSERT_TRUE(StoreSymbol(u"StartAsThread", starter, u"string", false));
  ASSERT_TRUE(StoreSymbol(u"OS", u"WinNT4.0", u"string", false));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"A setup dialog could not be shown or could not save its settings.",
                                                "The setup display failed."}));
  EXPECT_NE(Log().find("\r\nCould not resolve SupportedOSList symbol\r\n"), std::string::npos);
}

// The defined SOURCEDISKn up to the first gap lead into the copy of the
// disk set.
TEST_F(EnvCheck, SourceDisksOfACopyOnDiskAreRedirected) {
  Define({});
  // The mixed case is deliberate input: the redirected paths below come out in capitals.
  ASSERT_TRUE(StoreSymbol(u"SourcePath", u"d:\\setup\\Disk1\\", u"string", true));
  for (const char16_t* name : {u"SOURCEDISK1", u"SOURCEDISK2", u"SOURCEDISK4"})
    ASSERT_TRUE(StoreSymbol(name, u"A:\\", u"string", false));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Value(u"SOURCEDISK1"), u"D:\\SETUP\\DISK1\\");
  EXPECT_EQ(Value(u"SOURCEDISK2"), u"D:\\SETUP\\DISK2\\");
  EXPECT_EQ(Value(u"SOURCEDISK3"), u"<none>");
  EXPECT_EQ(Value(u"SOURCEDISK4"), u"A:\\");
  EXPECT_NE(Log().find("Setting SOURCEDISK2 to D:\\SETUP\\DISK2\\\r\n"), std::string::npos);
}

// No administrator: neither the disk space nor the source disks are looked at.
TEST_F(EnvCheck, NoAdministratorSkipsTheLaterChecks) {
  // 9000 KB required against 5000 KB free would bring up the disk space dialog, so an empty shown_
  // proves that the space check was not reached.
  Define({.admin = u"FALSE", .requiredKB = u"9000"});
  ASSERT_TRUE(StoreSymbol(u"SourcePath", u"D:\\SETUP\\DISK1\\", u"string", true));
  ASSERT_TRUE(StoreSymbol(u"SOURCEDISK1", u"A:\\", u"string", false));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(shown_, "");
  EXPECT_EQ(Value(u"SOURCEDISK1"), u"A:\\");
}

}  // namespace
