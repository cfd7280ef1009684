/*
 * Shows the font manager's setup dialogs without a user and checks the symbols they leave. For the
 * install-type dialogs a modal hook reads the opened window and then clicks a button; free space,
 * requirements and font counts go in as symbols, and the reduced space and the choice come out as
 * symbols. The waiting dialog gets no hook: an installer process, or a failure to start one, ends
 * it. Because inputs and results live in the symbol table, tests with several rows rebuild it
 * between rows.
 */
#include <gtest/gtest.h>
#include <fw/app.h>
#include <nt/module.h>
#include <nt/user.h>
#include <plat/ui.h>

#include <filesystem>
#include <string>

#include "display_fixture.h"
#include "errors.h"
#include "glyforadialogs.h"
#include "symbol.h"

namespace {

// Starts with the figures of the four install types in place. AvailableDiskSpace is left to the
// test, because its value or absence decides which buttons can be used.
class Glyfora : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    StoreFigures();
  }
  // Kept apart from SetUp because a test that rebuilds the symbol table may have to store the
  // figures again. A failed ASSERT leaves this helper but not the test that called it.
  void StoreFigures() {
    const struct {
      const char16_t* name;
      const char16_t* value;
    } numbers[] = {{u"RequiredDiskSpace_All", u"3000"}, {u"RequiredDiskSpace_Typ", u"2000"},
                   {u"RequiredDiskSpace_Min", u"1000"}, {u"FontsProvided_All", u"120"},
                   {u"FontsProvided_Typ", u"60"},       {u"FontsProvided_Min", u"12"},
                   {u"RequiredDiskSpace_Lim", u"500"},  {u"FontsProvided_Lim", u"8"}};
    for (const auto& n : numbers) ASSERT_TRUE(StoreSymbol(n.name, n.value, u"number", false));
  }
  // The install-type dialog as it opened (buttons Maximum, Typical,
  // Minimum: E enabled, - disabled; then texts 45 and 1045, and whether
  // 1060 is there), after which `commands` answer it.
  std::string Choose(const std::string& commands, const std::string& className = "CGlyforaInstall") {
    std::string seen;
    // The hook runs while the dialog is open, so its state is taken before the commands close it.
    // It refers to locals of this function and must not outlive them.
    plat::ui::ScopedModalHook hook([&](HWND dialog) {
      auto state = [&](int id) { return IsWindowEnabled(plat::ui::FindControl(dialog, id)) ? "E" : "-"; };
      // A result reads like "--E|warning|prompt|note|Free disk space: 1500 KB", with control 1052
      // giving the last part.
      seen = std::string(state(1043)) + state(1041) + state(1042) + "|" + ControlText(dialog, 45) + "|" +
             ControlText(dialog, 1045) + "|" + (plat::ui::FindControl(dialog, 1060) ? "note" : "no note") + "|" +
             ControlText(dialog, 1052);
      return plat::ui::RunCommands(dialog, commands);
    });
    // The counter gives repeated calls in one test separate names: Fonts1, Fonts2 and so on.
    result_ = ShowDisplay(*this, className, "Fonts" + std::to_string(++runs_));
    return seen;
  }
  // Neither 0 nor 1, so a result that was not set fails a check for either.
  int result_ = -1;
  int runs_ = 0;
};

constexpr char kWarning[] = "Some install types need more disk space than is free.";
constexpr char kPrompt[] = "Choose how much of the font manager to install.";
constexpr char kNoRoom[] = "There is not enough free disk space for any install type of the font manager.";

// An install type is offered when it needs no more than what is free, and taking it subtracts its
// need: 5000 - 1000 leaves 4000, and 1500 - 1000 leaves 500. At 999 even Minimum is 1 KB short.
// The warning appears when some types fit and others do not.
TEST_F(Glyfora, ButtonsNeedingMoreThanIsFreeAreDisabled) {
  struct Row {
    const char* name;
    const char16_t* available;  // AvailableDiskSpace, or none
    std::string opened;
    const char* remaining;
  } rows[] = {
      {"room for all", u"5000", "EEE||" + std::string(kPrompt) + "|note|Free disk space: 5000 KB", "4000"},
      {"between minimum and typical", u"1500",
       "--E|" + std::string(kWarning) + "|" + kPrompt + "|note|Free disk space: 1500 KB", "500"},
      {"below the minimum", u"999", "---||" + std::string(kNoRoom) + "|no note|Free disk space: 999 KB", "999"},
      // Without a figure the space is the Maximum's, and a choice takes nothing.
      {"no figure", nullptr, "EEE||" + std::string(kPrompt) + "|note|Free disk space: 3000 KB", "<none>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A null leaves the symbol unset, which is the case under test in the last row.
    if (r.available) {
      ASSERT_TRUE(StoreSymbol(u"AvailableDiskSpace", r.available, u"number", true));
    }
    // Minimum when it can be had, none otherwise.
    const bool minimum = r.opened[2] == 'E';
    EXPECT_EQ(Choose(minimum ? "click 1042" : "click 1044"), r.opened);
    // Declining the fonts also counts as success for the display.
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(Narrow(Value(u"AvailableDiskSpace")), r.remaining);
    EXPECT_EQ(Value(u"GLYFORAINSTALLOPTION"), minimum ? u"Minimum" : u"None");
    EXPECT_EQ(Value(u"GLYFORAINSTALLTYPE"), minimum ? u"NormalGlyfora" : u"NoGlyfora");
    EXPECT_EQ(ErrorCount(), 0u);
    // The choice is stored only where none was made before.
    DeleteSymbolTable();
    // The new table has no AvailableDiskSpace either; the last row depends on that.
    SetUpTable();
    StoreFigures();
  }
}

TEST_F(Glyfora, TypicalTwiceTakesItsSpaceTwiceAndAnEarlierChoiceStays) {
  ASSERT_TRUE(StoreSymbol(u"AvailableDiskSpace", u"5000", u"number", false));
  ASSERT_TRUE(StoreSymbol(u"GLYFORAINSTALLOPTION", u"Minimum", u"string", false));
  // Two Typical installs at 2000 each bring 5000 down to 1000.
  Choose("click 1041");
  Choose("click 1041");
  EXPECT_EQ(Value(u"AvailableDiskSpace"), u"1000");
  EXPECT_EQ(Value(u"GLYFORAINSTALLOPTION"), u"Minimum");  // the script's
  // The type is stored by the dialog even though the option keeps its earlier value.
  EXPECT_EQ(Value(u"GLYFORAINSTALLTYPE"), u"NormalGlyfora");
  // A third is not offered: only Minimum fits what is left.
  EXPECT_EQ(Choose("click 1044").substr(0, 3), "--E");
  // Minimum needs exactly the 1000 that are left, and an equal amount counts as enough. Choosing
  // none takes nothing.
  EXPECT_EQ(Value(u"AvailableDiskSpace"), u"1000");
}

TEST_F(Glyfora, MissingFigureStopsTheInstall) {
  // SetUp has stored the full set of figures, so the table is rebuilt to be without them.
  DeleteSymbolTable();
  SetUpTable();
  // Only the limited figures: the install-type dialog has none of its own.
  ASSERT_TRUE(StoreSymbol(u"RequiredDiskSpace_Lim", u"500", u"number", false));
  ASSERT_TRUE(StoreSymbol(u"FontsProvided_Lim", u"8", u"number", false));
  Choose("click 1044");
  // A missing requirement stops the display with 0, unlike a lack of space, which the dialog shows
  // and which still returns 1.
  EXPECT_EQ(result_, 0);
  // The failure still leaves a choice behind, the same two values as when the fonts are declined.
  EXPECT_EQ(Value(u"GLYFORAINSTALLTYPE"), u"NoGlyfora");
  EXPECT_EQ(Value(u"GLYFORAINSTALLOPTION"), u"None");
  EXPECT_EQ(Errors(), std::vector<std::string>{"A setup dialog could not be shown or could not save its settings."});
  EXPECT_NE(Log().find("\r\nGlyfora: Error: Stopping Installation\r\n"), std::string::npos);
}

TEST_F(Glyfora, LimitedInstallUsesTheCurrentResourcesAndTakesItsSpace) {
  ASSERT_TRUE(StoreSymbol(u"AvailableDiskSpace", u"700", u"number", false));
  fw::SetResourceModule(LoadLibraryW(u"setupres"));  // what an earlier display left current
  std::string opened;
  plat::ui::ScopedModalHook hook([&](HWND dialog) {
    // In this dialog 1043 starts the limited install, not the Maximum one; 1048 shows the font
    // count and 1051 the space needed.
    opened = std::string(IsWindowEnabled(plat::ui::FindControl(dialog, 1043)) ? "E" : "-") + "|" +
             ControlText(dialog, 1048) + "|" + ControlText(dialog, 1051);
    return plat::ui::RunCommands(dialog, "click 1043");
  });
  // Built here and not through ShowDisplay, to give the action its own ResourceDLL line. The hook
  // above has to be in place before Do opens the dialog.
  std::unique_ptr<CDisplayAction> action(MakeAction(
      "Limited", "Wait=TRUE\nDLL=x\nStartDisplay=" + StartDisplayName("CGlyforaLimitedInstall") +
                     "\nResourceDLL=setupres\n"));
  EXPECT_EQ(action->Do(), 1);
  // The current resource module is shared state that outlasts the action, so it is reset for the
  // tests that follow.
  fw::SetResourceModule(nullptr);
  EXPECT_EQ(opened, "E|8 fonts|500 KB");
  // 700 free less the 500 of the limited install.
  EXPECT_EQ(Value(u"AvailableDiskSpace"), u"200");
  EXPECT_EQ(Value(u"GLYFORAINSTALLTYPE"), u"LimitedGlyfora");
  EXPECT_EQ(Value(u"GLYFORAINSTALLOPTION"), u"Limited");
}

// --- The wait for the font manager's installer ------------------------------------

class GlyforaWait : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    MakeDir(u"C:\\fonts");
    // The blank line must not end the list: sans.ttf comes after it and is expected to be
    // installed.
    WriteFile(u"C:\\fonts\\typical.lst", "serif.ttf\r\n\r\nsans.ttf\r\n");
    WriteFile(u"C:\\fonts\\serif.ttf", "serif");
    WriteFile(u"C:\\fonts\\sans.ttf", "sans");
    // The option picks the list symbol: Typical leads to GlyforaTypicalList, whose file name is
    // joined to QZFONTSPATH.
    ASSERT_TRUE(StoreSymbol(u"GLYFORAINSTALLOPTION", u"Typical", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"GlyforaTypicalList", u"typical.lst", u"string", false));
  }
  // No answer is scripted, so this returns when the dialog closes by itself.
  int Wait() { return ShowDisplay(*this, "CGlyforaWait", "Wait"); }
};

// The installer runs as a process of its own and ends the wait with its
// message to the dialog's window.
TEST_F(GlyforaWait, InstallerAnnouncesItsEndToTheWaitingDialog) {
  ASSERT_TRUE(StoreSymbol(u"QZFONTSPATH", u"C:\\fonts\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"GLYFORAEXECUTABLE", u"glyfinst.exe", u"string", false));
  EXPECT_EQ(Wait(), 1);
  EXPECT_EQ(ReadFile(u"C:\\WINNT\\Fonts\\serif.ttf"), "serif");
  EXPECT_EQ(ReadFile(u"C:\\WINNT\\Fonts\\sans.ttf"), "sans");
  const std::string log = Log();
  // The match stops after /h because what follows belongs to this run's window and is not a fixed
  // text.
  EXPECT_NE(log.find("C:\\fonts\\glyfinst.exe /b C:\\fonts\\typical.lst /h "), std::string::npos);
  EXPECT_NE(log.find("\r\nGlyfora: Received Exit Message. Closing.\r\n"), std::string::npos);
  EXPECT_EQ(ErrorCount(), 0u);
}

// Only the font manager's install is given up; the display action goes on.
TEST_F(GlyforaWait, InstallerThatCannotStartOrAMissingSymbolGivesUpTheFonts) {
  // The three failures give the same user message and are told apart by logLine. The long path has
  // 1100 letters, beyond the 1023 characters that a command line may have.
  struct Row {
    const char* name;
    std::u16string path;
    const char16_t* executable;
    const char* logLine;
  } rows[] = {
      {"no such program", u"C:\\fonts\\", u"nosuchinstaller.exe", "Unable to start the Glyfora installer"},
      {"command line too long", u"C:\\" + std::u16string(1100, u'f') + u"\\", u"glyfinst.exe",
       "Command line too long"},
      {"no executable", u"C:\\fonts\\", nullptr, "Could not determine glyfora executable"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(StoreSymbol(u"QZFONTSPATH", r.path, u"string", true));
    if (r.executable) {
      ASSERT_TRUE(StoreSymbol(u"GLYFORAEXECUTABLE", r.executable, u"string", true));
    }
    EXPECT_EQ(Wait(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "The font manager could not be installed. The printer installation goes on."});
    const std::string log = Log();
    EXPECT_NE(log.find(r.logLine), std::string::npos);
    EXPECT_NE(log.find("\r\nGlyfora: Error: Stopping Glyfora Installation\r\n"), std::string::npos);
    DeleteErrorObjects();
    DeleteSymbolTable();
    // The new table drops the path and the executable, so the last row really has no executable.
    // It also drops the two symbols from SetUp, which must be stored again.
    SetUpTable();
    ASSERT_TRUE(StoreSymbol(u"GLYFORAINSTALLOPTION", u"Typical", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"GlyforaTypicalList", u"typical.lst", u"string", false));
  }
}

TEST(GlyforaCommandLine, FitsTheBufferOrIsRefusedWhole) {
  std::string ansi;
  // 1023 characters are the most that fit, which leaves room for a closing null in 1024. One more
  // is refused, not cut off.
  EXPECT_TRUE(CGlyforaWait::AnsiCommandLine(std::u16string(1023, u'a'), &ansi));
  EXPECT_EQ(ansi.size(), 1023u);
  EXPECT_FALSE(CGlyforaWait::AnsiCommandLine(std::u16string(1024, u'a'), &ansi));
  // The accented letter takes one byte in the ANSI text, not the two of UTF-8.
  EXPECT_TRUE(CGlyforaWait::AnsiCommandLine(u"caf\u00e9 /b x", &ansi));
  EXPECT_EQ(ansi, "caf\xe9 /b x");
}

}  // namespace
