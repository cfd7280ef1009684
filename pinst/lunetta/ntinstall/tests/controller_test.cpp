/*
 * Tests the installer from its command line up to whole runs. The first tests split the command
 * line, parse its switches into symbols and make the run-time symbols. The Runs tests then write a
 * script, start RunSetup with a full command line and judge the run by its result, its log, the
 * undo script and what it left on disk and in the registry. Symbols come from the switches, from
 * the run itself and from the script's InstallSymbols section, so a test that names no script that
 * exists has to define its log and message library by switches.
 */
#include "controller.h"

#include <gtest/gtest.h>
#include <nt/module.h>
#include <nt/msgbox.h>
#include <nt/registry.h>
#include <nt/sync.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/setup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "action_fixture.h"
#include "errors.h"
#include "symbol.h"

namespace {

TEST(CommandLine, ArgumentTextStartsAfterTheProgram) {
  // A quoted program ends at its closing quote and an unquoted one at the first blank. Text stuck
  // to the closing quote still belongs to the program, so -B is lost in the row that gives only
  // -M. An unclosed quote takes the whole line. Blanks at the end are cut, while the one before
  // the first switch stays.
  struct Row {
    const char16_t* line;
    const char16_t* arguments;
  } rows[] = {
      {u"C:\\Setup\\setupeng.exe -U -IC:\\Setup\\u1.ini", u" -U -IC:\\Setup\\u1.ini"},
      {u"\"C:\\Setup\\setupeng.exe\" -U -IC:\\Setup\\u1.ini \t ", u" -U -IC:\\Setup\\u1.ini"},
      // The program's name in a directory name, and a blank in it.
      {u"C:\\setupeng\\setupeng.exe -B", u" -B"},
      {u"\"C:\\My setupeng\\setupeng.exe\" -B -M", u" -B -M"},
      {u"  setupeng", u""},
      {u"\"C:\\a b\\setupeng.exe\"-B -M", u" -M"},
      {u"\"C:\\unclosed -B", u""},
      {u"", u""},
  };
  for (const Row& r : rows) EXPECT_EQ(ArgumentText(r.line), r.arguments) << Narrow(r.line);
  // The path keeps its final backslash, so a file name can be appended directly; a bare program
  // name gives an empty path.
  EXPECT_EQ(ExePathOf(u"C:\\setupeng\\setupeng.exe"), u"C:\\setupeng\\");
  EXPECT_EQ(ExePathOf(u"setupeng.exe"), u"");
}

class Switches : public EngineTest {};

TEST_F(Switches, EachSwitchAndTheFirstBadOneStops) {
  // Switch letters work in either case. In a definition the character after the equals sign is the
  // separator, so =!12!number means the value 12 of type number. Blanks around a name are dropped,
  // but the one inside My Product stays. W is accepted without an error; parsing stops at X, so
  // the -B after it is not seen.
  struct Row {
    const char16_t* arguments;
    int result;
    std::vector<std::pair<const char16_t*, const char16_t*>> symbols;  // name, value ("<none>": missing)
    bool install;
    bool second;
    std::vector<std::string> errors;
  } rows[] = {
      {u" -U -IC:\\Setup\\u1.ini", 1, {{u"UNINSTALL", u"TRUE"}, {u"INIFILE", u"C:\\Setup\\u1.ini"}}, false, false, {}},
      {u" -DLOG=!C:\\setup.log -b", 1, {{u"LOG", u"C:\\setup.log"}, {u"BATCH", u"TRUE"}}, true, false, {}},
      {u" -d Count =!12!number -P  My Product  -m",
       1,
       {{u"Count", u"12"}, {u"PRODUCT", u"My Product"}},
       true,
       true,
       {}},
      {u" -DEMPTY=", 1, {{u"EMPTY", u""}}, true, false, {}},
      {u" -W -X -B",
       0,
       {{u"BATCH", u"<none>"}},
       true,
       false,
       {"The command line holds an unexpected switch or text: X"}},
      {u"x -B", 0, {{u"BATCH", u"<none>"}}, true, false, {"The command line holds an unexpected switch or text: x"}},
      {u" -DNOVALUE -B",
       0,
       {{u"BATCH", u"<none>"}},
       true,
       false,
       {"The definition NOVALUE on the command line is not of the form NAME=VALUE."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.arguments));
    CController controller;
    EXPECT_EQ(controller.ParseCommandLine(r.arguments), r.result);
    for (auto [name, value] : r.symbols) EXPECT_EQ(Value(name), value) << Narrow(name);
    EXPECT_EQ(controller.IsInstallMode(), r.install);
    EXPECT_EQ(controller.SecondInstanceAllowed(), r.second);
    EXPECT_EQ(Errors(), r.errors);
    DeleteErrorObjects();
    // Each row needs a fresh table: BATCH from the second row would otherwise still be there when
    // later rows expect it to be missing. The message library is stored again because the error
    // texts are compared.
    DeleteSymbolTable();
    SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
    StoreSymbol(u"EXEPATH", u"C:\\setup\\", u"string", false);
    StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false);
  }
}

// A new machine has the shell's folders, so every run-time symbol is made;
// on a machine without their key the symbols stop there, reported.
TEST_F(Switches, RunTimeSymbolsNeedTheShellFolders) {
  // Starts without a table, as a real run does: CreateRunTimeSymbols has to make it.
  DeleteSymbolTable();
  ASSERT_EQ(CreateRunTimeSymbols(u"setupeng"), 1) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Value(u"DesktopPath"), u"C:\\WINNT\\Profiles\\All Users\\Desktop");
  EXPECT_EQ(Value(u"ProgramsPath"), u"C:\\WINNT\\Profiles\\All Users\\Start Menu\\Programs");
  EXPECT_NE(Value(u"IsAdministrator"), u"<none>");
  EXPECT_EQ(ErrorCount(), 0u);

  DeleteSymbolTable();
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
            ERROR_SUCCESS);
  EXPECT_EQ(CreateRunTimeSymbols(u"setupeng"), 0);
  // TEMPPATH is stored before the shell folders are read and stays after the failure;
  // IsAdministrator would come after them and is not reached.
  EXPECT_NE(Value(u"TEMPPATH"), u"<none>");
  EXPECT_EQ(Value(u"DesktopPath"), u"<none>");
  EXPECT_EQ(Value(u"IsAdministrator"), u"<none>");
  // Reported before any message library is named, so its text is not checked.
  EXPECT_EQ(ErrorCount(), 1u);
}

// Whole runs through RunSetup, on a machine with the shell folders.
class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY k;
    // This call opens the key if it exists and creates it if not, so the setup works even after a
    // test that deleted the key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const char16_t desktop[] = u"C:\\Desktop";
    // The size is in bytes and includes the closing zero: ten characters and the zero at two bytes
    // each make 22.
    RegSetValueExW(k, u"Common Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop), sizeof desktop);
    RegDeleteValueW(k, u"Common Programs");  // a missing value gives an empty path
    RegCloseKey(k);
    MakeDir(u"C:\\setup");
  }
  // The result of mkdir is ignored, so an existing directory is fine. The parent has to exist,
  // since a single level is made.
  static void MakeDir(const std::u16string& win) {
    std::string host;
    plat::path::ToHost(win, &host);
    ::mkdir(host.c_str(), 0755);
  }
  static void Write(const std::u16string& win, const std::string& text) {
    std::string host;
    plat::path::ToHost(win, &host);
    std::ofstream(host, std::ios::binary) << text;
  }
  // A file that does not exist reads as an empty string, so tests that care about the difference
  // use Exists.
  static std::string Read(const std::u16string& win) {
    std::string host;
    plat::path::ToHost(win, &host);
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::u16string& win) {
    std::string host;
    plat::path::ToHost(win, &host);
    return ::access(host.c_str(), F_OK) == 0;
  }
  // The arguments are appended straight to an unquoted program path, so they must begin with a
  // blank; without it they would be taken as part of the program's name.
  static int Setup(const std::u16string& arguments) {
    return RunSetup(u"setupeng", u"C:\\setupeng\\setupeng.exe" + arguments);
  }
};

// The third entry uses | as its separator so that its value can hold the ! marks that divide the
// steps. MakeSub depends on its own symbol group: Sub is Data, which makes its directory
// C:\App\Data. Printer is bound to fail because the parent C:\No does not exist, but it is marked
// optional, so Fonts still gets its turn.
constexpr char kInstallScript[] = R"([InstallSymbols]
0=!UNINSTALLFILE!C:\setup\uninst.ini
1=!CErrorObjectResourceDLL!setupmsg
2=!LOG!C:\setup\install.log
3=|InstallSteps|!Base!Printer,optional!Fonts
4=!AlertDisplay!Alert
5=!Where!C:\App
[Alert]
Type=DisplayAction
StartDisplay=AlertStart
[Base]
0=MakeApp
1=MakeSub
[MakeApp]
Type=DirAction
Dir=$(Where)
Command=add
[MakeSub]
Type=DirAction
Symbols=SubSymbols
Dir=$(Where)\$(Sub)
Command=add
[SubSymbols]
Type=Symbols
0=!Sub!Data
[Printer]
0=Broken
[Broken]
Type=DirAction
Dir=C:\No\Such
Command=add
[Fonts]
0=Clean
[Clean]
Type=DirAction
Dir=C:\Gone
Command=Del
)";

// The undo script holds expanded values, such as C:\App\Data for $(Where)\$(Sub), and turns the
// command add into Del. Index is the last number used, so six install symbols give 5. The
// InstallSteps entry is written with a double quote as separator, which leaves the ! in its value
// !Base readable as text.
TEST_F(Runs, InstallWritesTheUninstallScript) {
  Write(u"C:\\setup\\install.ini", kInstallScript);
  ASSERT_EQ(Setup(u" -IC:\\setup\\install.ini"), 1) << Read(u"C:\\setup\\install.log");
  EXPECT_TRUE(Exists(u"C:\\App"));
  // Only Base wrote records: InstallSteps names it alone. Its children come
  // in reverse, so the inner directory goes first; the symbol groups and
  // the install symbols follow with their values, and the alert section is
  // copied.
  EXPECT_EQ(Read(u"C:\\setup\\uninst.ini"),
            "[MakeApp]\nDir=C:\\App\nCommand=Del\nType=DirAction\n\n"
            "[Base]\nIndex=1\n0=MakeSub,optional\n1=MakeApp,optional\nType=Product\n\n"
            "[MakeSub]\nDir=C:\\App\\Data\nCommand=Del\nSymbols=SubSymbols\nType=DirAction\n\n"
            "[SubSymbols]\nIndex=0\n0=!Sub!Data!string\nType=Symbols\n\n"
            "[InstallSymbols]\nIndex=5\n0=!UNINSTALLFILE!C:\\setup\\uninst.ini!string\n"
            "1=!CErrorObjectResourceDLL!setupmsg!string\n2=!LOG!C:\\setup\\install.log!string\n"
            "3=\"InstallSteps\"!Base\"string\n4=!AlertDisplay!Alert!string\n5=!Where!C:\\App!string\nType=Symbols\n\n"
            "[Alert]\nType=DisplayAction\nStartDisplay=AlertStart\n");
  const std::string log = Read(u"C:\\setup\\install.log");
  EXPECT_NE(log.find("Tracing product complete\r\n"), std::string::npos);
  EXPECT_NE(log.find("The folder C:\\No\\Such could not be created."), std::string::npos);
  // The optional step's failure is tolerated: the step after it runs.
  EXPECT_NE(log.find("End DirAction Clean successful"), std::string::npos);
}

// The uninstall script an install writes undoes it: the copied file, the
// link, the created key and the made directories go again.
TEST_F(Runs, UninstallRunUndoesTheInstall) {
  // One step with four kinds of action, each leaving something that can be checked: a directory, a
  // file in it, a registry key and a link. The directory comes first because the copy and the link
  // need it.
  Write(u"C:\\setup\\install.ini", R"([InstallSymbols]
0=!UNINSTALLFILE!C:\setup\uninst.ini
1=!CErrorObjectResourceDLL!setupmsg
2=|InstallSteps|!Main
3=!AlertDisplay!Alert
[Alert]
[Main]
0=AppDir
1=Files
2=Key
3=Link
[AppDir]
Type=DirAction
Dir=C:\App
Command=add
[Files]
Type=CopyFilesAction
0=|C:\setup\install.ini|Disk 1|C:\App\|0
[Key]
Type=ModifyEnvAction
Keys=|REG|HKEY_LOCAL_MACHINE|SOFTWARE|Sample
0=|ADD|REG_SZ|Path|C:\App
[Link]
Type=ModifyUIAction
IconFileName=C:\App\install.ini
ShowCommand=normal
ExeName=C:\App\install.ini
LinkFileName=C:\App\App.lnk
ShortcutDesc=The app
)");
  ASSERT_EQ(Setup(u" -IC:\\setup\\install.ini"), 1);
  ASSERT_TRUE(Exists(u"C:\\App\\install.ini"));
  ASSERT_TRUE(Exists(u"C:\\App\\App.lnk"));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sample", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);

  // The install script names no log, so the uninstall gets one by switch. Records are undone in
  // reverse order, so the link and the file are gone before the directory that holds them is
  // removed.
  ASSERT_EQ(Setup(u" -U -IC:\\setup\\uninst.ini -DLOG=!C:\\setup\\uninstall.log"), 1)
      << Read(u"C:\\setup\\uninstall.log");
  EXPECT_FALSE(Exists(u"C:\\App"));
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sample", 0, KEY_READ, &k), ERROR_SUCCESS);
}

TEST_F(Runs, RunTimeSymbols) {
  Write(u"C:\\setup\\install.ini",
        "[InstallSymbols]\n0=|InstallSteps|!Show\n1=!AlertDisplay!Alert\n2=!CErrorObjectResourceDLL!setupmsg\n"
        "[Alert]\n[Show]\n0=Note\n"
        "[Note]\nType=DirAction\nDir=C:\\$(OSDRIVE)$(OSPATH)|$(SYSTEMPATH)|$(DesktopPath)|$(ProgramsPath)|"
        "$(IsAdministrator)|$(INSTALLKEY)|$(RunTimeArgs)|$(OWNNAME)\nCommand=add\n");
  // The directory's name shows the symbols: its failure reports it expanded.
  EXPECT_EQ(Setup(u" -IC:\\setup\\install.ini -DLOG=!C:\\setup\\install.log  "), 0);
  const std::string log = Read(u"C:\\setup\\install.log");
  const std::string marker = "The folder C:\\";
  size_t at = log.find(marker);
  ASSERT_NE(at, std::string::npos) << log;
  // Takes the text between the marker and the words that follow the name. The marker already
  // contains the first C:\, so the text begins with what $(OSDRIVE) gave.
  const std::string shown = log.substr(at + marker.size(), log.find(" could not", at) - at - marker.size());
  // The two bars in a row are the empty ProgramsPath, whose registry value SetUp deleted.
  const std::string before = "C:C:\\WINNT\\|C:\\WINNT\\system32\\|C:\\Desktop||TRUE|";
  // RunTimeArgs keeps its leading blank and loses the two blanks at the end of the command line.
  const std::string after = "| -IC:\\setup\\install.ini -DLOG=!C:\\setup\\install.log|setupeng";
  // The install key depends on the time of the run, so its 24 characters are checked by their
  // shape and the rest by exact comparison.
  ASSERT_EQ(shown.size(), before.size() + 24 + after.size()) << shown;
  EXPECT_EQ(shown.substr(0, before.size()), before);
  EXPECT_EQ(shown.substr(shown.size() - after.size()), after);
  // "Sat Dec 19 12-05-09 2026": the date text with its colons turned to dashes.
  const std::string key = shown.substr(before.size(), 24);
  EXPECT_EQ(key[3], ' ');
  EXPECT_EQ(key[13], '-');
  EXPECT_EQ(key[16], '-');
  EXPECT_EQ(key.find(':'), std::string::npos) << key;
}

TEST_F(Runs, SecondInstanceEndsAtOnceUnlessAllowed) {
  Write(u"C:\\setup\\install.ini", kInstallScript);
  // The semaphore stands for another running installer. That its name exists is enough; its count
  // of 0 is not what is tested.
  HANDLE other = CreateSemaphoreW(nullptr, 0, 1, kInstallerSemaphore);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Setup(u" -IC:\\setup\\install.ini"), 0);
  EXPECT_FALSE(Exists(u"C:\\App"));
  EXPECT_FALSE(Exists(u"C:\\setup\\install.log")) << "ends without a message";
  EXPECT_EQ(Setup(u" -IC:\\setup\\install.ini -M"), 1);
  EXPECT_TRUE(Exists(u"C:\\App"));
  CloseHandle(other);
  // The semaphore went with the run: the next one runs alone.
  HANDLE after = CreateSemaphoreW(nullptr, 0, 1, kInstallerSemaphore);
  // GetLastError has to be read right after the creation, before another call can change it. It
  // tells whether the name still existed.
  EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(after);
}

TEST_F(Runs, FailuresOfTheRun) {
  // The uninstall row has no script and none.ini is not written here, so both rows name the log
  // and the message library by switches. The script missing.ini brings its own.
  struct Row {
    const char* name;
    const char16_t* arguments;
    const char* logged;
  } rows[] = {
      {"uninstall without I", u" -U -DLOG=!C:\\setup\\install.log -DCErrorObjectResourceDLL=!setupmsg",
       "An uninstall needs the uninstall script (switch -I)."},
      {"missing step", u" -IC:\\setup\\missing.ini",
       "A step of the installation has no section in the install script."},
      {"no steps",
       u" -IC:\\setup\\none.ini -DLOG=!C:\\setup\\install.log -DCErrorObjectResourceDLL=!setupmsg "
       u"-DAlertDisplay=!Alert",
       "The install script lists no valid installation steps (InstallSteps)."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string missing = kInstallScript;
    // The replaced text is 28 characters long. Nowhere has no section in the script, which is the
    // failure the second row looks for.
    missing.replace(missing.find("!Base!Printer,optional!Fonts"), 28, "!Base!Nowhere");
    Write(u"C:\\setup\\missing.ini", missing);
    // Emptied for each row, so a message from an earlier row cannot satisfy the check.
    Write(u"C:\\setup\\install.log", "");
    EXPECT_EQ(Setup(r.arguments), 0);
    EXPECT_NE(Read(u"C:\\setup\\install.log").find(r.logged), std::string::npos) << Read(u"C:\\setup\\install.log");
  }
}

// A file in use waits for the reboot: the run ends by asking for it.
TEST_F(Runs, RebootIsAskedForAtTheEnd) {
  Write(u"C:\\setup\\install.ini",
        "[InstallSymbols]\n0=|InstallSteps|!Copy\n1=!AlertDisplay!Alert\n2=!UNINSTALLFILE!C:\\setup\\u.ini\n"
        "3=!CErrorObjectResourceDLL!setupmsg\n[Alert]\n"
        "[Copy]\n0=Files\n[Files]\nType=CopyFilesAction\n0=|C:\\setup\\install.ini|D|C:\\setup\\busy.ini|0\n");
  Write(u"C:\\setup\\busy.ini", "old");
  std::vector<std::u16string> asked;
  // Answers the question about restarting with yes and keeps its caption; without an answer here
  // no reboot request would be counted.
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view caption, std::u16string_view, UINT) {
    asked.emplace_back(caption);
    return IDYES;
  });
  {
    // The file is held only while the run lasts. It must be free again before the reboot below,
    // which carries out the replacement.
    InUse held(u"C:\\setup\\busy.ini");
    EXPECT_EQ(Setup(u" -IC:\\setup\\install.ini"), 1);
  }
  EXPECT_EQ(asked, std::vector<std::u16string>{u"System Settings Change"});
  EXPECT_EQ(plat::setup::RebootRequests(), 1);
  // The run succeeded, yet the old content stays until the reboot puts the new file in place.
  EXPECT_EQ(Read(u"C:\\setup\\busy.ini"), "old");
  ASSERT_TRUE(plat::setup::Reboot());
  // The first 16 characters are exactly the script's opening section name, which shows that the
  // source was copied over the old text.
  EXPECT_EQ(Read(u"C:\\setup\\busy.ini").substr(0, 16), "[InstallSymbols]");
}

}  // namespace
