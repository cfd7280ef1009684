// The language-selection launcher: its list, the decision on the system
// language, the environment probe, the dialog (in this process, with the
// launcher's template) and the program started from a medium (real
// processes, the per-language setup being the recording stand-in).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <nt/kernel.h>
#include <nt/profile.h>
#include <nt/registry.h>
#include <nt/user.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>

#include "environment_probe.h"
#include "language_choice.h"
#include "language_dialog.h"
#include "language_list.h"
#include "util_testing.h"

namespace {

using namespace langsetup;

// --- The list ------------------------------------------------------------

TEST(LanguageList, EntryLines) {
  // For a refused line `ok` is false and the pointers are null; the loop must leave the case
  // before it reads them.
  struct Case {
    const char* line;
    bool ok;
    const char* code;
    uint16_t id;
    const char16_t* name;
    int group, available;
  };
  // The accepted rows cover a blank and a comma after the code, blanks around fields, and a name
  // with parentheses. The 16-letter code must come back as its first 13 letters. The refused rows
  // fail for different reasons: six fields, no separator at all, an empty line, and a code with
  // dots and a backslash.
  const Case cases[] = {
      {"en 9, English, 1, 0, 0, 1", true, "EN", 0x09, u"English", 1, 1},
      {"CHS,804,Chinese (Simplified),2,0,0,1", true, "CHS", 0x804, u"Chinese (Simplified)", 2, 1},
      {"PTB 416, Portuguese (Brazil), 1, 5, 6, 0", true, "PTB", 0x416, u"Portuguese (Brazil)", 1, 0},
      {"ABCDEFGHIJKLMNOP 7, Long, 1, 0, 0, 1", true, "ABCDEFGHIJKLM", 0x07, u"Long", 1, 1},
      {"DE 7, German, 1, 0, 1", false, nullptr, 0, nullptr, 0, 0},  // six fields
      {"DE", false, nullptr, 0, nullptr, 0, 0},
      {"", false, nullptr, 0, nullptr, 0, 0},
      {"..\\X 7, German, 1, 0, 0, 1", false, nullptr, 0, nullptr, 0, 0},  // not a folder name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LanguageEntry e{};
    ASSERT_EQ(ParseLanguageEntry(c.line, &e), c.ok);
    // Going on with a refused line would hand null to the string comparisons below.
    if (!c.ok) continue;
    EXPECT_STREQ(e.code, c.code);
    EXPECT_EQ(e.languageId, c.id);
    EXPECT_EQ(std::u16string(e.displayName), c.name);
    EXPECT_EQ(e.group, c.group);
    EXPECT_EQ(e.available, c.available);
  }
  LanguageEntry e{};
  // Sixty letters fit the parser's 79-character conversion buffer but not the entry, so 39 remain.
  // Building a string from the array also shows that the terminator is there.
  ASSERT_TRUE(ParseLanguageEntry("X 9, " + std::string(60, 'n') + ", 1, 0, 0, 1", &e));
  EXPECT_EQ(std::u16string(e.displayName), std::u16string(39, u'n'));
}

// --- The decision --------------------------------------------------------

LanguageEntry Entry(const char* code, uint16_t id, int group, bool available) {
  // The zeroed entry supplies the terminators that strncpy and std::copy do not write here. The
  // code doubles as the display name, so it must stay short.
  LanguageEntry e{};
  std::strncpy(e.code, code, sizeof e.code - 1);
  const std::u16string name = plat::ToUtf16(code);
  std::copy(name.begin(), name.end(), e.displayName);
  e.languageId = id;
  e.group = group;
  e.available = available;
  return e;
}

// The order and the groups are part of the tests. The role test expects CHS, CHT, JA and KO at
// indices 4 to 7. French is unavailable but shares group 1 with German and Italian, while Dutch is
// unavailable and alone in group 4, which gives one case with alternatives and one without.
std::vector<LanguageEntry> StandardList() {
  return {Entry("EN", 0x09, 1, true),  Entry("DE", 0x07, 1, true),   Entry("FR", 0x0C, 1, false),
          Entry("IT", 0x10, 1, true),  Entry("CHS", 0x804, 2, true), Entry("CHT", 0x404, 2, true),
          Entry("JA", 0x11, 3, true),  Entry("KO", 0x12, 3, true),   Entry("NL", 0x13, 4, false)};
}

TEST(LanguageChoice, DecisionTable) {
  struct Case {
    const char* name;
    uint16_t system;
    int environment;
    bool dialog;
    std::vector<std::string> lines;  // the dialog's, or the one chosen
  };
  // System 0x409 reduces to primary id 9 and so meets the English entry; environment 1 then adds
  // CHS. French, 0x40C, reduces to 0x0C, whose entry is unavailable, so German and Italian of its
  // group join English. Swedish, 0x41D, matches no entry, and Decide returns before it looks at
  // the environment, although that row passes 1.
  const Case cases[] = {
      {"German system, German available", 0x407, 0, false, {"DE"}},
      {"English, simplified-Chinese environment", 0x409, 1, true, {"EN", "CHS"}},
      {"English, traditional-Chinese environment", 0x409, 2, true, {"EN", "CHT"}},
      {"English, Japanese code page", 0x409, 3, true, {"EN", "JA"}},
      {"English, no environment", 0x409, 0, false, {"EN"}},
      {"French unavailable: its group", 0x40C, 0, true, {"EN", "DE", "IT"}},
      {"Dutch unavailable, no other of its group", 0x413, 0, false, {"EN"}},
      {"no entry for Swedish", 0x41D, 1, false, {"EN"}},
      {"full id of the system", 0x804, 0, false, {"CHS"}},
      {"Korean by its primary id", 0x412, 0, false, {"KO"}},
  };
  const std::vector<LanguageEntry> list = StandardList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LanguageChoice choice = Decide(list, Classify(list, c.system), c.environment);
    EXPECT_EQ(choice.showDialog, c.dialog);
    std::vector<std::string> got;
    // With a dialog the offered lines are compared and English must be preselected. Without one
    // only the chosen entry counts: for a German system `lines` still holds English alone,
    // although DE is chosen.
    if (c.dialog) {
      for (int i : choice.lines) got.push_back(list[size_t(i)].code);
      EXPECT_EQ(std::string(list[size_t(choice.chosen)].code), "EN");
    } else {
      got.push_back(list[size_t(choice.chosen)].code);
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST(LanguageChoice, RolesAndMissingEnglish) {
  std::vector<LanguageEntry> list = StandardList();
  // The standard list has nine entries, 0 to 8, so this one gets index 9. It becomes both the
  // English and the system role, since 0x409 has primary id 9.
  list.push_back(Entry("EN2", 0x09, 1, true));  // a later entry takes the role
  LanguageRoles roles = Classify(list, 0x409);
  EXPECT_EQ(roles.english, 9);
  EXPECT_EQ(roles.system, 9);
  EXPECT_EQ(roles.chinesePrc, 4);
  EXPECT_EQ(roles.chineseTaiwan, 5);
  EXPECT_EQ(roles.japanese, 6);
  EXPECT_EQ(roles.korean, 7);
  // German is the system's language and available here, yet nothing may be chosen, because Decide
  // gives up without English before it looks at the system's entry.
  const std::vector<LanguageEntry> noEnglish = {Entry("DE", 0x07, 1, true)};
  const LanguageChoice none = Decide(noEnglish, Classify(noEnglish, 0x407), 0);
  EXPECT_EQ(none.chosen, -1);
  EXPECT_FALSE(none.showDialog);
}

// --- The machine: list files, environments -------------------------------

void WriteList(const char16_t* file, const std::vector<std::u16string>& lines) {
  // The count and the keys from "0" up must agree, as ReadLanguageList asks for exactly that many
  // lines. A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(WritePrivateProfileStringW(u"languages", u"number",
                                         plat::ToUtf16(std::to_string(lines.size())).c_str(), file));
  for (size_t i = 0; i < lines.size(); ++i)
    ASSERT_TRUE(WritePrivateProfileStringW(u"languages", plat::ToUtf16(std::to_string(i)).c_str(),
                                           lines[i].c_str(), file));
}

void SetRichwin(const std::u16string& pathName) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\SRS\\Richwin for NT\\CurrentVersion", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string narrow = plat::ToUtf8(pathName);
  // The size is in bytes and includes the terminator: "C:\RICHWIN" has 10 characters, so 22 bytes.
  // The value is written wide while the probe reads it through the ANSI call, where these plain
  // letters take one byte each. A second call replaces the value.
  ASSERT_EQ(RegSetValueExW(key, u"PathName", 0, REG_SZ, reinterpret_cast<const BYTE*>(pathName.c_str()),
                           DWORD((pathName.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A top-level window of this process with a title.
class TitledWindow {
 public:
  // The class is registered anew for each object. A repeated registration fails without harm,
  // since the existing class still serves CreateWindowExW. A failed creation leaves window_ null,
  // which the destructor allows for.
  explicit TitledWindow(const char16_t* title) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"LangsetupTestFrame";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"LangsetupTestFrame", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  }
  ~TitledWindow() {
    // The window has to go with the object, or a later probe in the same process would still find
    // its title.
    if (window_) DestroyWindow(window_);
  }
  TitledWindow(const TitledWindow&) = delete;
  TitledWindow& operator=(const TitledWindow&) = delete;
  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(EnvironmentProbe, ChineseStarWindow) {
  plat::testing::TempRoot root;
  // The baseline: without a matching window or a Richwin key the probe must report nothing, so the
  // later answer comes from the window added below.
  EXPECT_EQ(ProbeEnvironment(), kNoEnvironment);
  {
    TitledWindow other(u"Chinese Star 2");  // the title must match exactly
    EXPECT_EQ(ProbeEnvironment(), kNoEnvironment);
  }
  TitledWindow star(kChineseStarTitle);
  // Checked first, so that a window that could not be created is not mistaken for a probe that
  // missed it.
  ASSERT_NE(star.window(), nullptr);
  EXPECT_EQ(ProbeEnvironment(), kSimplifiedChinese);
}

// Richwin's answer decides; a missing or oversized step counts as none.
TEST(EnvironmentProbe, RichwinDefaultCode) {
  plat::testing::TempRoot root;
  SetRichwin(u"C:\\RICHWIN");
  struct Case {
    const char* code;
    int environment;
  };
  // 1 and 21 share one result, and 0x10001 equals 1 once the high word is masked off. 0 and 950
  // fall to the default case and count as no environment.
  for (const Case& c : {Case{"1", 1}, Case{"21", 1}, Case{"2", 2}, Case{"932", 3}, Case{"0", 0}, Case{"0x10001", 1},
                        Case{"950", 0}}) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(plat::machine::Set("WseDefaultCode", c.code));
    EXPECT_EQ(ProbeEnvironment(), c.environment);
  }
  // Set back to a code that would give 3, so that a result of 0 below can only come from the
  // rejected path.
  ASSERT_TRUE(plat::machine::Set("WseDefaultCode", "932"));
  // 603 characters and the terminator need 604 bytes, so the folder itself cannot be read into the
  // 512-byte buffer.
  SetRichwin(u"C:\\" + std::u16string(600, u'R'));  // longer than its 512 bytes
  EXPECT_EQ(ProbeEnvironment(), kNoEnvironment);
  // The folder's 253 characters can be read, but a backslash and the 11 of "WSECM32.DLL" make 265,
  // beyond the 259 a path may have.
  SetRichwin(u"C:\\" + std::u16string(250, u'R'));  // fits, but not with the library's name
  EXPECT_EQ(ProbeEnvironment(), kNoEnvironment);
}

// --- The dialog ----------------------------------------------------------

class LanguageDialogTest : public ::testing::Test {
 protected:
  // The root_ member exists before SetUp runs, so the folder and list are made inside it. English
  // is entry 0, German 1, Chinese 2 and Japanese 3, all marked available; the tests vary only the
  // system language, the code page and the environment around this list.
  void SetUp() override {
    CreateDirectoryW(u"C:\\MEDIUM", nullptr);
    WriteList(u"C:\\MEDIUM\\langlist.INI",
              {u"EN 9, English, 1, 0, 0, 1", u"DE 7, Deutsch, 1, 0, 0, 1", u"CHS 804, \u7b80\u4f53\u4e2d\u6587, 2, 0, 0, 1",
               u"JA 11, \u65e5\u672c\u8a9e, 3, 0, 0, 1"});
  }
  // Reads back what the combo box holds rather than what Decide returned, so the tests cover the
  // filling of the box too. The 64-character buffer is ample for names of at most 39 characters.
  std::vector<std::u16string> Lines(HWND dialog) {
    std::vector<std::u16string> out;
    const LRESULT n = SendDlgItemMessageW(dialog, kLanguageBox, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[64] = {};
      SendDlgItemMessageW(dialog, kLanguageBox, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  plat::testing::TempRoot root_;
};

// English with a Chinese Star window offers English and Chinese (PRC),
// English selected; OK takes the selected line, Cancel keeps English.
TEST_F(LanguageDialogTest, OffersTheEnvironmentsLanguage) {
  ASSERT_TRUE(plat::machine::Set("ANSICodePage", "936"));  // the list's Chinese name reads through it
  TitledWindow star(kChineseStarTitle);
  // Both ways out are tried against the same window and list: OK after picking the second line,
  // and Cancel without touching the selection.
  for (bool pickChinese : {true, false}) {
    SCOPED_TRACE(pickChinese);
    std::vector<std::u16string> lines;
    LRESULT selected = -1;
    // The hook acts while DoModal is running, so what it needs to report goes out through the
    // captured variables, and the checks wait until the dialog is closed.
    plat::ui::ScopedModalHook hook([&](HWND h) {
      lines = Lines(h);
      selected = SendDlgItemMessageW(h, kLanguageBox, CB_GETCURSEL, 0, 0);
      if (!pickChinese) return plat::ui::Click(GetDlgItem(h, IDCANCEL));
      return plat::ui::Select(GetDlgItem(h, kLanguageBox), 1) && plat::ui::Click(GetDlgItem(h, IDOK));
    });
    CLanguageDialog d("C:\\MEDIUM");
    d.DoModal();
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"English", u"\u7b80\u4f53\u4e2d\u6587"}));
    EXPECT_EQ(selected, 0);
    EXPECT_STREQ(d.chosenCode(), pickChinese ? "CHS" : "EN");
  }
}

// A Japanese name in a list read on a 932 machine shows exactly the
// characters its bytes convert to.
TEST_F(LanguageDialogTest, JapaneseNameThroughTheMachinesCodePage) {
  ASSERT_TRUE(plat::machine::Set("ANSICodePage", "932"));
  ASSERT_TRUE(plat::machine::Set("WseDefaultCode", "932"));
  // No window with the Chinese Star title exists in this test, so the probe goes on to Richwin,
  // whose 932 becomes kJapaneseCodePage and adds the Japanese entry to the English line.
  SetRichwin(u"C:\\RICHWIN");
  std::vector<std::u16string> lines;
  plat::ui::ScopedModalHook hook([&](HWND h) {
    lines = Lines(h);
    return plat::ui::Click(GetDlgItem(h, IDCANCEL));
  });
  CLanguageDialog d("C:\\MEDIUM");
  d.DoModal();
  EXPECT_EQ(d.environment(), kJapaneseCodePage);
  // An assertion, not an expectation, because the next line indexes the second element.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], u"\u65e5\u672c\u8a9e");
}

// Without a dialog to show nothing waits: the decision ends it at once,
// and an unusable list chooses nothing.
TEST_F(LanguageDialogTest, SilentEnds) {
  // Counts how often a dialog came up for the hook; the final check wants 0 over all four dialogs
  // of this test.
  int shown = 0;
  plat::ui::ScopedModalHook hook([&](HWND) {
    ++shown;
    return false;
  });
  // 0x407 meets the available German entry, which Decide takes without asking. With 0x409 and no
  // environment English is the only line, so that dialog ends itself as well.
  ASSERT_TRUE(plat::machine::Set("LangID", "0x407"));
  CLanguageDialog german("C:\\MEDIUM");
  german.DoModal();
  EXPECT_STREQ(german.chosenCode(), "DE");
  ASSERT_TRUE(plat::machine::Set("LangID", "0x409"));
  CLanguageDialog english("C:\\MEDIUM");
  english.DoModal();
  EXPECT_STREQ(english.chosenCode(), "EN");
  // These cases come last because "number=0" overwrites the count in the list the German and
  // English cases needed. The missing file takes the same way out: the count falls back to its
  // default of 0, and the list is refused.
  for (const char* broken : {"number=0", "missing file"}) {
    SCOPED_TRACE(broken);
    if (std::string(broken) == "number=0") {
      ASSERT_TRUE(WritePrivateProfileStringW(u"languages", u"number", u"0", u"C:\\MEDIUM\\langlist.INI"));
    }
    CLanguageDialog d(std::string(broken) == "number=0" ? "C:\\MEDIUM" : "C:\\NOWHERE");
    d.DoModal();
    EXPECT_STREQ(d.chosenCode(), "");
  }
  EXPECT_EQ(shown, 0);
}

// The authored list of the medium is usable and names every role.
TEST(LanguageList, AuthoredList) {
  plat::testing::TempRoot root;
  std::string host;
  // The file is copied with the host's own file functions, so the Windows path is first turned
  // into a host path; ReadLanguageList then opens it under its Windows name.
  ASSERT_EQ(plat::path::ToHost(u"C:\\langlist.INI", &host), 0u);
  std::filesystem::copy_file(std::string(BREVANT_DATA_DIR) + "/langlist.INI", host);
  std::vector<LanguageEntry> entries;
  ASSERT_TRUE(ReadLanguageList("C:\\langlist.INI", &entries));
  EXPECT_EQ(entries.size(), 12u);
  // A name with a letter outside ASCII shows that the conversion from the ANSI code page keeps it.
  EXPECT_EQ(std::u16string(entries[2].displayName), u"Fran\u00e7ais");
  const LanguageRoles roles = Classify(entries, 0x409);
  // Classify leaves -1 for a role no entry fills, so 0 or more means the role was found.
  for (int role : {roles.english, roles.chinesePrc, roles.chineseTaiwan, roles.japanese, roles.korean})
    EXPECT_GE(role, 0);
}

// --- The program on a medium ---------------------------------------------

class LauncherProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir((root_.path() + "/drive_d").c_str(), 0755), 0); }
  // An error from creating the folders is not looked at separately, because the copy that follows
  // would fail and report it. copy_file does not overwrite by default, so a second call for the
  // same path within one test returns false.
  static bool PlaceLauncher(const std::u16string& windowsPath) {
    std::string host;
    if (plat::path::ToHost(windowsPath, &host) != 0) return false;
    std::error_code e;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), e);
    return std::filesystem::copy_file(plat::testing::ModuleDir() + "/langsetup", host, e) && !e;
  }
  static DWORD Run(const std::u16string& commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to its command line, so it gets a modifiable copy.
    std::u16string line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 999;
    // After 30 seconds without an exit the code read below is STILL_ACTIVE, 259. Like the 999 for
    // a failed start, it differs from the 0 the tests expect.
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 999;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
  plat::testing::TempRoot root_;
};

// The German setup of the medium starts maximised from its folder with the
// launcher's command line; from a drive root the paths hold "\\".
TEST_F(LauncherProgramTest, StartsTheChosenSetup) {
  ASSERT_TRUE(plat::machine::Set("LangID", "0x407"));
  struct Case {
    const char16_t* launcher;
    const char16_t* list;
    const char16_t* setup;
    const char* started;
    const char* directory;
  };
  // The first launcher sits in "D:\Setup", and the expected paths show the name upper-cased. In
  // the second row the folder is "D:\" with its backslash kept, so adding "\winnt" doubles it in
  // the command line, while the reported directory has a single one. The list's "de" must appear
  // as "DE" in both.
  const Case cases[] = {
      {u"D:\\Setup\\langsetup.exe", u"D:\\SETUP\\langlist.INI", u"D:\\SETUP\\winnt\\DE\\setupmain.exe",
       "D:\\SETUP\\winnt\\DE\\setupmain.exe /s -x", "D:\\SETUP\\winnt\\DE"},
      {u"D:\\langsetup.exe", u"D:\\langlist.INI", u"D:\\winnt\\DE\\setupmain.exe",
       "D:\\\\winnt\\DE\\setupmain.exe /s -x", "D:\\winnt\\DE"},
  };
  // Starts add up across the cases: the first waits for one, the second for two, and the newest is
  // at the back.
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.launcher));
    ASSERT_TRUE(PlaceLauncher(c.launcher));
    WriteList(c.list, {u"EN 9, English, 1, 0, 0, 1", u"de 7, Deutsch, 1, 0, 0, 1"});
    ASSERT_TRUE(utiltest::PlaceRecorder(c.setup));
    EXPECT_EQ(Run(std::u16string(c.launcher) + u" /s -x"), 0u);
    // The launcher does not wait for the setup it starts, so its own exit says nothing about the
    // recorder; the test waits for the record instead.
    std::vector<utiltest::Start> starts = utiltest::WaitForStarts(++count);
    ASSERT_EQ(starts.size(), count);
    EXPECT_EQ(starts.back().commandLine, c.started);
    EXPECT_EQ(starts.back().show, SW_SHOWMAXIMIZED);
    EXPECT_EQ(starts.back().directory, c.directory);
  }
}

// A list that cannot be used starts nothing.
TEST_F(LauncherProgramTest, UnusableListStartsNothing) {
  ASSERT_TRUE(PlaceLauncher(u"D:\\SETUP\\langsetup.exe"));
  // Recorders stand at both places a wrong start could reach: directly under "winnt", where an
  // empty code would lead, and under "EN", where a fallback to English would. Either one would
  // leave a record.
  ASSERT_TRUE(utiltest::PlaceRecorder(u"D:\\SETUP\\winnt\\setupmain.exe"));
  ASSERT_TRUE(utiltest::PlaceRecorder(u"D:\\SETUP\\winnt\\EN\\setupmain.exe"));
  WriteList(u"D:\\SETUP\\langlist.INI", {u"DE 7, Deutsch, 1, 0, 0, 1"});  // no English entry
  // Exit code 0 is expected here too: InitInstance returns TRUE whether or not it started a setup,
  // so only the record of starts tells the two apart.
  EXPECT_EQ(Run(u"D:\\SETUP\\langsetup.exe"), 0u);
  EXPECT_TRUE(utiltest::Starts().empty());
}

}  // namespace
