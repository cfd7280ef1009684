/*
 * Checks the environment queries against a machine whose language, system version, rights,
 * keyboard and free space are set through plat::machine. The tests change these values between
 * calls without deleting the environment, so they pass only if each query follows the machine's
 * current state. The Chinese shell is the exception in kind: it is detected from a loaded module,
 * not from a machine value.
 */
#include <gtest/gtest.h>

#include <string>

#include <nt/module.h>
#include <plat/root.h>

#include "engine_fixture.h"
#include "environment.h"

namespace {

class SetupEnvironment : public EngineTest {};

struct LanguageRow {
  const char* langId;
  const char16_t* code;
  const char16_t* name;
};

// The low ten bits of a language identifier are the language and the bits above them the
// sublanguage. 0x0404, 0x0804 and 0x0C04 all have language 4, with sublanguages 1, 2 and 3; only
// the first two have an answer of their own, and the third falls back to English.
constexpr LanguageRow kPlainMachines[] = {
    {"0x0409", u"enu", u"english"},  {"0x0407", u"deu", u"german"},
    {"0x0404", u"cht", u"traditional chinese"}, {"0x0804", u"chs", u"simplified chinese"},
    {"0x0C04", u"enu", u"english"},  // Chinese of another sublanguage
    {"0x0401", u"enu", u"english"},  // Arabic: no row
    {"0x0402", u"enu", u"english"},  // Bulgarian
    {"0x041E", u"tha", u"thai"},     {"0x0413", u"nld", u"dutch"},
};

TEST_F(SetupEnvironment, LanguageTable) {
  for (auto& r : kPlainMachines) {
    ASSERT_TRUE(plat::machine::Set("LangID", r.langId));
    // The argument picks the form: false gives the three-letter code, true the full name.
    EXPECT_EQ(GetEnvironment()->GetLanguageCode(false), WString(r.code)) << r.langId;
    EXPECT_EQ(GetEnvironment()->GetLanguageCode(true), WString(r.name)) << r.langId;
  }
  EXPECT_EQ(GetEnvironment()->IsChineseShellLoaded(), kNoChineseShell);
  EXPECT_EQ(GetEnvironment()->GetShellLanguage(), u"No Shell Installed");
}

TEST_F(SetupEnvironment, EnglishMachineWithRichwinLoadedIsSimplifiedChinese) {
  // Loading the module is all it takes for the shell to count as present. It then replaces an
  // English answer only; German and traditional Chinese stand.
  HMODULE shell = LoadLibraryW(u"RICHWIN.DLL");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(GetEnvironment()->IsChineseShellLoaded(), kShellRichwin);
  struct Row {
    const char* langId;
    const char16_t* code;
    const char16_t* name;
  } rows[] = {
      {"0x0409", u"chs", u"simplified chinese"},
      {"0x0401", u"chs", u"simplified chinese"},  // no row, so English, so the shell's
      {"0x0407", u"deu", u"german"},
      {"0x0404", u"cht", u"traditional chinese"},
  };
  for (auto& r : rows) {
    ASSERT_TRUE(plat::machine::Set("LangID", r.langId));
    EXPECT_EQ(GetEnvironment()->GetLanguageCode(false), WString(r.code)) << r.langId;
    EXPECT_EQ(GetEnvironment()->GetLanguageCode(true), WString(r.name)) << r.langId;
  }
  // Detection must end with the module, and a library left loaded would change the language
  // answers of later tests in this process.
  FreeLibrary(shell);
  EXPECT_EQ(GetEnvironment()->IsChineseShellLoaded(), kNoChineseShell);
}

// The minor version does not reach the name in full: 3.51 is reported as WinNT3.5. Platform 2 with
// major version 5 is Unknown and must not pass as NT 4.0.
TEST_F(SetupEnvironment, OperatingSystemClass) {
  struct Row {
    const char* platform;
    const char* major;
    const char* minor;
    int32_t cls;
    const char16_t* name;
  } rows[] = {
      {"2", "4", "0", kOSWinNT40, u"WinNT4.0"}, {"2", "3", "51", kOSWinNT351, u"WinNT3.5"},
      {"1", "4", "10", kOSWin95, u"Win95"},     {"0", "3", "11", kOSWin32s, u"Win32s"},
      {"2", "5", "0", kOSUnknown, u"Unknown"},
  };
  for (auto& r : rows) {
    ASSERT_TRUE(plat::machine::Set("OSPlatform", r.platform));
    ASSERT_TRUE(plat::machine::Set("OSMajor", r.major));
    ASSERT_TRUE(plat::machine::Set("OSMinor", r.minor));
    EXPECT_EQ(GetEnvironment()->GetOSVersionClass(), r.cls) << r.platform << r.major;
    EXPECT_EQ(GetEnvironment()->GetOSName(), WString(r.name));
    EXPECT_EQ(GetEnvironment()->IsNT40(), r.cls == kOSWinNT40);
  }
}

TEST_F(SetupEnvironment, AdministratorKeyboardAndFreeSpaceFollowTheMachine) {
  EXPECT_TRUE(GetEnvironment()->IsAdministrator());
  ASSERT_TRUE(plat::machine::Set("Admin", "0"));
  EXPECT_FALSE(GetEnvironment()->IsAdministrator());

  EXPECT_FALSE(GetEnvironment()->IsNECKeyboard());
  ASSERT_TRUE(plat::machine::Set("KeyboardSubtype", "0x0D05"));
  EXPECT_TRUE(GetEnvironment()->IsNECKeyboard());
  // A subtype that is merely different from the default is not enough to count as a NEC keyboard.
  ASSERT_TRUE(plat::machine::Set("KeyboardSubtype", "0x0C00"));
  EXPECT_FALSE(GetEnvironment()->IsNECKeyboard());

  // 6 GB: more than a 32-bit count of bytes.
  ASSERT_TRUE(plat::machine::Set("DiskFree_C", "6442450944"));
  // Starts at 1 so that a call that leaves it untouched fails the comparison: 6442450944 / 1024 is
  // 6291456.
  uint64_t kb = 1;
  EXPECT_TRUE(GetEnvironment()->GetFreeDiskSpaceKB(u"C:\\", kb));
  EXPECT_EQ(kb, 6291456u);
  EXPECT_FALSE(GetEnvironment()->GetFreeDiskSpaceKB(u"Q:\\", kb));
}

}  // namespace
