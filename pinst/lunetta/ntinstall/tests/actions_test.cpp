/*
 * Runs directory, registry, store and shell link actions from small install scripts and checks
 * what they do to the machine. A typical test writes the script and an empty uninstall script,
 * drops the cached script files, runs the step through the fixture, and then compares the result,
 * the reported errors and the uninstall record. Symbols stored beforehand feed the $(NAME)
 * references in the scripts. Errors collect across runs, so loops that compare them clear the list
 * after each row.
 */
#include <crossinstancestore.h>
#include <gtest/gtest.h>
#include <nt/com.h>
#include <nt/module.h>
#include <nt/profile.h>
#include <nt/registry.h>
#include <plat/root.h>
#include <sys/stat.h>

#include "action_fixture.h"
#include "entryvalue.h"
#include "errors.h"
#include "modifyenvaction.h"
#include "modifyuiaction.h"
#include "routines.h"
#include "symbol.h"

namespace {

// --- Directories --------------------------------------------------------------

class DirActions : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    MakeDir(u"C:\\Have");
    MakeDir(u"C:\\Full");
    WriteFile(u"C:\\Full\\f", "x");
    MakeDir(u"C:\\Locked");
    MakeDir(u"C:\\Locked\\Inside");
    ::chmod(LockedHost().c_str(), 0555);  // the read-only attribute: access denied inside
  }
  // Write permission returns before the base teardown, so that later steps do not meet a folder
  // they cannot change.
  void TearDown() override {
    ::chmod(LockedHost().c_str(), 0755);
    ActionTest::TearDown();
  }
  static std::string LockedHost() {
    std::string host;
    plat::path::ToHost(u"C:\\Locked", &host);
    return host;
  }
};

// The step's record, written once its one child finished.
#define kStepRecord "\n[Step]\nIndex=0\n0=D,optional\nType=Product\n"

// The rows share one machine and run in order. Adding succeeds for a folder that is already there,
// even inside a protected parent, because nothing has to be created; a missing folder needs write
// access and an existing parent. Removing a missing folder succeeds and records nothing, while a
// full one is refused. Without a command the step fails and reports no message.
TEST_F(DirActions, CreateAndRemoveWithTheirRecords) {
  struct Row {
    const char* name;
    const char* section;  // the action's keys
    int result;
    const char* uninstall;
    std::vector<std::string> errors;
  } rows[] = {
      {"new",
       "Dir=C:\\$(OWNNAME)\nCommand=add\n",
       1,
       "[D]\nDir=C:\\setupeng\nCommand=Del\nType=DirAction\n" kStepRecord,
       {}},
      // An existing directory is recorded for removal too.
      {"exists", "Dir=C:\\Have\nCommand=ADD\n", 1, "[D]\nDir=C:\\Have\nCommand=Del\nType=DirAction\n" kStepRecord, {}},
      {"drive root", "Dir=C:\\\nCommand=add\n", 1, "[D]\nDir=C:\\\nCommand=Del\nType=DirAction\n" kStepRecord, {}},
      {"existing, protected",
       "Dir=C:\\Locked\\Inside\nCommand=add\n",
       1,
       "[D]\nDir=C:\\Locked\\Inside\nCommand=Del\nType=DirAction\n" kStepRecord,
       {}},
      {"missing, protected",
       "Dir=C:\\Locked\\New\nCommand=add\n",
       0,
       "",
       {"The folder C:\\Locked\\New could not be created."}},
      {"parent missing", "Dir=C:\\No\\New\nCommand=add\n", 0, "", {"The folder C:\\No\\New could not be created."}},
      {"remove missing", "Dir=C:\\Gone\nCommand=Del\n", 1, "", {}},
      {"remove full", "Dir=C:\\Full\nCommand=Del\n", 0, "", {"The folder C:\\Full could not be removed."}},
      {"no command", "Dir=C:\\Have\n", 0, "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(u"C:\\setup\\install.ini", std::string("[Step]\n0=D\n[D]\nType=DirAction\n") + r.section);
    WriteFile(u"C:\\setup\\u.ini", "");
    // Script files are kept in memory once opened. Without this call the next row would run
    // against the script of the row before it.
    FreeCfgFiles();
    CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
    EXPECT_EQ(RunStep(u"Step", un), r.result);
    EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), r.uninstall);
    EXPECT_EQ(Errors(), r.errors);
    DeleteErrorObjects();
  }
  // The first row's folder must outlast the later rows, which also shows that $(OWNNAME) expanded
  // to setupeng. The file in C:\Full must survive the refused removal.
  EXPECT_TRUE(Exists(u"C:\\setupeng"));
  EXPECT_TRUE(Exists(u"C:\\Full\\f"));
}

// D is marked optional and cannot remove a full folder, so its failure neither fails the step nor
// leaves an error. E must still run and remove C:\Have. Only the log shows that the first removal
// was tried.
TEST_F(DirActions, OptionalRemovalFailsSilentlyAndTheFeatureGoesOn) {
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=D,optional\n1=E\n[D]\nType=DirAction\nDir=C:\\Full\nCommand=Del\n"
            "[E]\nType=DirAction\nDir=C:\\Have\nCommand=Del\n");
  EXPECT_EQ(RunStep(u"Step", nullptr), 1);
  EXPECT_EQ(ErrorCount(), 0u);
  EXPECT_FALSE(Exists(u"C:\\Have"));
  EXPECT_NE(Log().find("RMdir  C:\\Full\r\n"), std::string::npos);
}

// --- Entry values and environment ----------------------------------------------

class EnvActions : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ASSERT_TRUE(StoreSymbol(u"APPPATH", u"C:\\App", u"string", false));
  }

  // Opens the key and never creates it, so that the check does not change what it checks.
  static bool KeyExists(HKEY root, const char16_t* path) {
    HKEY k;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
  // Missing parent keys are created along the way, so one call can build a deep path. A failed
  // assertion leaves only this helper, not the calling test.
  static void MakeKey(HKEY root, const char16_t* path) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // The value's type and bytes.
  static std::pair<DWORD, std::vector<uint8_t>> Value(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY k;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return {0, {}};
    // The size goes in as the buffer's capacity and comes back as the number of bytes stored. A
    // missing key, a missing value or data longer than 256 bytes all come back as type 0 with no
    // bytes.
    DWORD type = 0, size = 256;
    std::vector<uint8_t> data(256);
    LONG e = RegQueryValueExW(k, name, nullptr, &type, data.data(), &size);
    RegCloseKey(k);
    if (e != ERROR_SUCCESS) return {0, {}};
    data.resize(size);
    return {type, data};
  }
  // Puts the low byte of each unit first, as the registry stores text. No terminator is added, so
  // callers include the zeros they expect: "x" with one zero gives 78 00 00 00.
  static std::vector<uint8_t> Utf16z(std::u16string_view s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
    return out;
  }

  // The action always sits in section RegAdd as entry 0 of Step, which is why those names return
  // in the expected records. The uninstall script is emptied first, so it holds the records of
  // this run alone.
  int RunAction(const std::string& section) {
    WriteFile(u"C:\\setup\\install.ini", "[Step]\n0=RegAdd\n[RegAdd]\nType=ModifyEnvAction\n" + section);
    WriteFile(u"C:\\setup\\u.ini", "");
    FreeCfgFiles();
    return RunStep(u"Step", OpenCfgFile(u"C:\\setup\\u.ini"));
  }
};

// A created key is replayed as a deletion of its tree; an existing one (its
// name in any case) as deletions of the values added.
TEST_F(EnvActions, RegistryKeyCreatedOrExisting) {
  // The records separate their fields with "!" although the script used "|". A created key needs
  // no numbered entries, since deleting the key takes its values along. For an existing key the
  // value is listed for deletion, and the key keeps the spelling of the script, not that of the
  // registry.
  struct Row {
    const char* name;
    const char16_t* existing;  // made before, or null
    const char* uninstall;
  } rows[] = {
      {"created", nullptr,
       "[RegAdd]\nKeys=!REG!Del!HKEY_LOCAL_MACHINE!SOFTWARE!Sample\nType=ModifyEnvAction\n\n"
       "[Step]\nIndex=0\n0=RegAdd,optional\nType=Product\n"},
      {"existing", u"SOFTWARE\\Sample",
       "[RegAdd]\nIndex=0\n0=!Del!REG_SZ!Path\nKeys=!REG!HKEY_LOCAL_MACHINE!SOFTWARE!Sample\nType=ModifyEnvAction\n\n"
       "[Step]\nIndex=0\n0=RegAdd,optional\nType=Product\n"},
      {"existing in another case", u"SOFTWARE\\SAMPLE",
       "[RegAdd]\nIndex=0\n0=!Del!REG_SZ!Path\nKeys=!REG!HKEY_LOCAL_MACHINE!SOFTWARE!Sample\nType=ModifyEnvAction\n\n"
       "[Step]\nIndex=0\n0=RegAdd,optional\nType=Product\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Removes the key left by the row before, so that the "created" case and each spelling start
    // fresh. The result is ignored because the key may not be there.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sample");
    if (r.existing) MakeKey(HKEY_LOCAL_MACHINE, r.existing);
    ASSERT_EQ(RunAction("Keys=|REG|HKEY_LOCAL_MACHINE|SOFTWARE|Sample\n0=|ADD|REG_SZ|Path|$(APPPATH)\n"), 1)
        << ::testing::PrintToString(Errors());
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sample", u"Path"),
              std::make_pair(DWORD(REG_SZ), Utf16z(std::u16string(u"C:\\App") + u'\0')));
    EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), r.uninstall);
  }
}

// Commands, type names and "<no name>" are accepted in any case. The number 12 is stored as 0C 00
// 00 00, and the three digits of 0x1A2 become the bytes 01 A2. The text a||b becomes the items a
// and b, each ended by a zero, with one more zero closing the list.
TEST_F(EnvActions, RegistryValueTypes) {
  MakeKey(HKEY_CURRENT_USER, u"Software");
  ASSERT_EQ(RunAction("Keys=|REG|ADD|HKEY_CURRENT_USER|Software|Sample\n"
                      "0=|ADD|REG_DWORD|Count|12\n"
                      "1=|add|reg_binary|Data|0x1A2\n"
                      "2=|ADD|REG_MULTI_SZ|List|a||b\n"
                      "3=|ADD|REG_SZ|<no name>|x\n"),
            1)
      << ::testing::PrintToString(Errors());
  const char16_t* key = u"Software\\Sample";
  EXPECT_EQ(Value(HKEY_CURRENT_USER, key, u"Count"),
            std::make_pair(DWORD(REG_DWORD), std::vector<uint8_t>{12, 0, 0, 0}));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, key, u"Data"),
            std::make_pair(DWORD(REG_BINARY), std::vector<uint8_t>{0x01, 0xA2}));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, key, u"List"),
            std::make_pair(DWORD(REG_MULTI_SZ), Utf16z(std::u16string(u"a\0b\0\0", 5))));
  // A null name reads the key's unnamed value, which is where "<no name>" was written.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, key, nullptr), std::make_pair(DWORD(REG_SZ), Utf16z(std::u16string(u"x\0", 2))));
}

// An unnamed entry can be added as REG_SZ but not as REG_DWORD, and it can never be deleted. One
// bad entry makes the whole run return 0. The exact error lists also show that the good entry
// after it adds no message of its own.
TEST_F(EnvActions, EntryFailuresAreReportedAndTheOthersStillRun) {
  MakeKey(HKEY_CURRENT_USER, u"Software\\Sample");
  struct Row {
    const char* line;
    std::vector<std::string> errors;
  } rows[] = {
      {"|Del|REG_SZ|<No Name>", {"An entry without a name cannot be of type REG_SZ or be deleted."}},
      {"|ADD|REG_DWORD|<No Name>|1", {"An entry without a name cannot be of type REG_DWORD or be deleted."}},
      {"|Del|REG_SZ|Missing", {"The entry Missing could not be deleted."}},
      {"|ADD|CIS_SZ|Name|x", {"An entry has a type that cannot be written."}},
      {"|ADD|REG_BINARY|Data|0x1G",
       {"A hexadecimal value has an odd number of digits.", "The value 0x1G is not hexadecimal text."}},
      {"|ADD|REG_BINARY|Data|G1", {"The value G1 is not hexadecimal text."}},
      {"|ADD|REG_SZ|Name", {"The entry line |ADD|REG_SZ|Name does not have the right number of fields."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(RunAction(std::string("Keys=|REG|HKEY_CURRENT_USER|Software|Sample\n0=") + r.line +
                        "\n1=|ADD|REG_SZ|After|y\n"),
              0);
    EXPECT_EQ(Errors(), r.errors);
    DeleteErrorObjects();
  }
  // Every line that could be read was offered: the value after the failing one is there.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software\\Sample", u"After").first, DWORD(REG_SZ));
}

// The machine's keys refuse an ordinary user: the writes fail and report.
TEST_F(EnvActions, OrdinaryUserCannotWriteTheMachineKeys) {
  // The key has to be made while the test still has administrator rights; the next line takes them
  // away.
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sample");
  ASSERT_TRUE(plat::machine::Set("Admin", "0"));
  EXPECT_EQ(RunAction("Keys=|REG|HKEY_LOCAL_MACHINE|SOFTWARE|Sample|Sub\n0=|ADD|REG_SZ|Path|$(APPPATH)\n"
                      "1=|ADD|REG_DWORD|Count|1\n"),
            0);
  // Both entries report, so the first refusal does not end the run. The text message shows the
  // value after expansion, C:\App in place of $(APPPATH).
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The entry Path could not be set to C:\\App.",
                                                "The entry Count could not be written."}));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sample\\Sub"));
}

TEST(HexText, BytesFromTheRight) {
  struct Row {
    const char16_t* text;
    std::vector<uint8_t> bytes;
  } rows[] = {{u"0x1A2", {0x01, 0xA2}}, {u"ff00", {0xFF, 0x00}}, {u"0X7", {0x07}}, {u"", {}}, {u"0x", {}}};
  // Digits are paired from the right, so an odd count leaves the first digit alone in its byte:
  // 1A2 gives 01 and A2, and 7 gives 07. An empty text and a bare prefix succeed with no bytes.
  for (const Row& r : rows) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(HexBytes(r.text, bytes)) << Narrow(r.text);
    EXPECT_EQ(bytes, r.bytes) << Narrow(r.text);
  }
}

// Old has nested subkeys, which a plain registry delete refuses, so the action has to work through
// the tree. Older begins with the same letters and must stay, which shows that whole key names are
// matched and not prefixes.
TEST_F(EnvActions, DeletesAKeyTree) {
  MakeKey(HKEY_CURRENT_USER, u"Software\\Old\\A\\Deep");
  MakeKey(HKEY_CURRENT_USER, u"Software\\Old\\B");
  MakeKey(HKEY_CURRENT_USER, u"Software\\Older");
  EXPECT_EQ(RunAction("Keys=|REG|DEL|HKEY_CURRENT_USER|Software|Old\n"), 1) << ::testing::PrintToString(Errors());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Old"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Older"));
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), "") << "a deletion leaves nothing to undo";
  // Nothing there: still a success.
  EXPECT_EQ(RunAction("Keys=|REG|DEL|HKEY_CURRENT_USER|Software|Old\n"), 1);

  // Calls the routine directly with the path as a list of key names. The caller's list must hold
  // both names again afterwards, because it may be used further.
  CISStringList path;
  path.Add(u"Software");
  path.Add(u"Older");
  EXPECT_EQ(DeleteKeyTree(u"HKEY_CURRENT_USER", path), 1);
  EXPECT_EQ(path.Count(), 2) << "the path is given back as it came";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Older"));
}

// An empty name would address the parent: deleting it would take Software.
TEST_F(EnvActions, EmptyKeyNameIsRefusedBeforeAnyChange) {
  // The name is not empty in the script and becomes so only when $(NOTHING) is expanded, so a
  // check of the raw line would not catch it.
  ASSERT_TRUE(StoreSymbol(u"NOTHING", u"", u"string", false));
  MakeKey(HKEY_CURRENT_USER, u"Software\\Keep");
  EXPECT_EQ(RunAction("Keys=|REG|DEL|HKEY_CURRENT_USER|Software|$(NOTHING)\n"), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"A registry key could not be opened."});
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Keep"));
  DeleteErrorObjects();
  EXPECT_EQ(RunAction("Keys=|REG|HKEY_CURRENT_USER|Software|$(NOTHING)\n0=|ADD|REG_SZ|V|x\n"), 0);
  // Type 0 means that no value V was found: the entry did not land in the parent key.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software", u"V").first, DWORD(0));
}

// A CIS target names a port, a printer and an object id; an INI target names a file and a section,
// and its keys carry no id prefix. Numbers are written as bytes in hexadecimal, low byte first:
// 258 is 0x102 and becomes 02010000. In the records Index is the number of the last entry, so
// three entries give 2.
TEST_F(EnvActions, StoreAndIniTargets) {
  ASSERT_EQ(RunAction("Keys=|CIS|LPT1:|My Printer|0\n0=|ADD|CIS_SZ|Name|$(APPPATH)\n1=|ADD|CIS_DWORD|Count|258\n"
                      "2=|ADD|CIS_BINARY|Bytes|0x1A2\n"),
            1)
      << ::testing::PrintToString(Errors());
  CISErr e;
  // Reading the value back through the store's own class checks that the action and the library
  // agree on section and key. The constructor reports through e, which must be checked before the
  // store is used.
  CrossInstanceStore store(&e, u"LPT1:", u"My Printer", 0, CISTypeStatmon, u"");
  ASSERT_EQ(e, CISErrOK);
  WCHAR text[64];
  ASSERT_EQ(store.RetrieveStr(u"Name", text, 64), CISErrOK);
  EXPECT_EQ(std::u16string(text), u"C:\\App");
  // Keys carry the object id as their prefix.
  const std::string statmon = ReadFile(u"C:\\WINNT\\statmon.INI");
  EXPECT_NE(statmon.find("[LPT1,My Printer]\n0Name=C:\\App\n0Count=02010000\n0Bytes=01a2\n"), std::string::npos)
      << statmon;
  // The uninstall run deletes each value from the same section.
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[RegAdd]\nIndex=2\n0=!Del!CIS_SZ!Name\n1=!Del!CIS_DWORD!Count\n2=!Del!CIS_BINARY!Bytes\n"
            "Keys=!CIS!LPT1:!My Printer!0\nType=ModifyEnvAction\n\n"
            "[Step]\nIndex=0\n0=RegAdd,optional\nType=Product\n");

  MakeDir(u"C:\\X");
  ASSERT_EQ(RunAction("Keys=|INI|C:\\X\\a.ini|Main\n0=|ADD|CIS_SZ|Name|v\n1=|ADD|CIS_DWORD|Count|258\n"), 1)
      << ::testing::PrintToString(Errors());
  EXPECT_EQ(ReadFile(u"C:\\X\\a.ini"), "[Main]\nName=v\nCount=02010000\n");
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[RegAdd]\nIndex=1\n0=!Del!CIS_SZ!Name\n1=!Del!CIS_DWORD!Count\n"
            "Keys=!INI!C:\\X\\a.ini!Main\nType=ModifyEnvAction\n\n"
            "[Step]\nIndex=0\n0=RegAdd,optional\nType=Product\n");
}

// Each row fails the step before it could have any effect. In "|REG|DEL" the command word is not
// taken for a root, so the root is still missing. The CIS row has one field more than the valid
// form, the INI row lacks its section, and an empty Keys line fails without a message.
TEST_F(EnvActions, MalformedKeysFailTheRead) {
  struct Row {
    const char* keys;
    std::vector<std::string> errors;
  } rows[] = {
      {"|DISK|x", {"The target DISK of section RegAdd is not known; it must be CIS, REG or INI."}},
      {"|REG", {"The registry root of section RegAdd is not known."}},
      {"|REG|DEL", {"The registry root of section RegAdd is not known."}},
      {"|CIS|LPT1:|a|b|0", {"The store section of section RegAdd is not valid."}},
      {"|INI|C:\\a.ini", {"The store section of section RegAdd is not valid."}},
      {"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    EXPECT_EQ(RunAction(std::string("Keys=") + r.keys + "\n"), 0);
    EXPECT_EQ(Errors(), r.errors);
    DeleteErrorObjects();
  }
}

// --- Shell links ----------------------------------------------------------------

class LinkActions : public ActionTest {
 protected:
  // The mark is added to the step's entry, so ",uninstall" gives "0=Link,uninstall". ShowCommand
  // is left to the caller because it is required and its absence is tested. $(EXEPATH) already
  // ends in a backslash, so the icon's name follows it directly.
  int RunLink(const std::string& keys, const char* mark = "") {
    WriteFile(u"C:\\setup\\install.ini",
              std::string("[Step]\n0=Link") + mark +
                  "\n[Link]\nType=ModifyUIAction\nIconFileName=$(EXEPATH)tool.ico\n"
                  "ExeName=C:\\App\\tool.exe\nLinkFileName=C:\\Links\\Tool.lnk\nShortcutDesc=The tool\n" +
                  keys);
    WriteFile(u"C:\\setup\\u.ini", "");
    FreeCfgFiles();
    return RunStep(u"Step", OpenCfgFile(u"C:\\setup\\u.ini"));
  }
};

// ShowCommand is a word in any case that the link stores as a number, here 2 for minimized and 0
// for hidden. Arguments, working directory and icon offset may be left out and then become empty
// or 0. The uninstall record is no link action but a DeleteFilesAction with the link's path.
TEST_F(LinkActions, MakesTheLinkAndRecordsItsDeletion) {
  MakeDir(u"C:\\Links");
  struct Row {
    const char* keys;
    const char* link;
  } rows[] = {
      {"ShowCommand=minimized\nIconOffset=2\nWorkingDirectory=C:\\App\nCmdLineParameters=-x\n",
       "[ShellLink]\r\nPath=C:\\App\\tool.exe\r\nArguments=-x\r\nWorkingDirectory=C:\\App\r\nDescription=The tool\r\n"
       "IconLocation=C:\\setup\\tool.ico\r\nIconIndex=2\r\nShowCommand=2\r\n"},
      {"ShowCommand=Hidden\n",
       "[ShellLink]\r\nPath=C:\\App\\tool.exe\r\nArguments=\r\nWorkingDirectory=\r\nDescription=The tool\r\n"
       "IconLocation=C:\\setup\\tool.ico\r\nIconIndex=0\r\nShowCommand=0\r\n"},
  };
  // Both rows write the same link file, so the second must replace every field that the first one
  // set.
  for (const Row& r : rows) {
    ASSERT_EQ(RunLink(r.keys), 1) << ::testing::PrintToString(Errors());
    EXPECT_EQ(ReadFile(u"C:\\Links\\Tool.lnk"), r.link);
    EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
              "[Link]\nIndex=0\n0=C:\\Links\\Tool.lnk\nType=DeleteFilesAction\n\n"
              "[Step]\nIndex=0\n0=Link,optional\nType=Product\n");
  }
}

// C:\Links is not made here, so the link has no folder to go to: the action does not create one.
// The second run leaves out ShowCommand.
TEST_F(LinkActions, MissingFolderFailsTheSave) {
  EXPECT_EQ(RunLink("ShowCommand=NORMAL\n"), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"The shortcut could not be saved."});
  EXPECT_EQ(RunLink(""), 0) << "a required key is missing";
}

// With this mark no link is made during the install; the action itself is copied to the uninstall
// script to run there. $(EXEPATH) is kept unexpanded, ShowCommand is written in capitals, the
// missing icon offset becomes 0, and the missing working directory is left out. In the step's
// record the mark is "optional".
TEST_F(LinkActions, UninstallOnlyWritesItsKeys) {
  ASSERT_EQ(RunLink("ShowCommand=Maximized\nCmdLineParameters=-u\n", ",uninstall"), 1);
  EXPECT_FALSE(Exists(u"C:\\Links\\Tool.lnk"));
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[Link]\nIconFileName=$(EXEPATH)tool.ico\nShowCommand=MAXIMIZED\nExeName=C:\\App\\tool.exe\n"
            "CmdLineParameters=-u\nLinkFileName=C:\\Links\\Tool.lnk\nShortcutDesc=The tool\nIconOffset=0\n"
            "Type=ModifyUIAction\n\n"
            "[Step]\nIndex=0\n0=Link,optional\nType=Product\n");
}

// --- Routines --------------------------------------------------------------------

TEST_F(ActionTest, UnknownRoutineIsReported) {
  // The routine is looked for in the running test program itself. The caller gets null as well as
  // the message, so it must check the result before calling.
  EXPECT_EQ(GetProcByName(GetModuleHandleW(nullptr), u"NoSuchRoutine", RoutineKind::kScript), nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{"The routine NoSuchRoutine could not be found."});
}

}  // namespace
