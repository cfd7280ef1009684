// Which file and section a store uses, the STORECFG.INI bookkeeping, the
// obsolete-file warning and the mapping of PRNSHARE.INI into the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cisprofile.h>
#include <crossinstancestore.h>
#include <nt/profile.h>
#include <nt/msgbox.h>
#include <nt/registry.h>
#include <plat/prompts.h>

#include "test_files.h"

using cistest::Exists;
using cistest::Slurp;
using cistest::Spit;
using cistest::WinDir;

namespace {

constexpr const char16_t* kMappingKey =
    u"SOFTWARE\\Windows NT\\CurrentVersion\\IniFileMapping\\PRNSHARE.INI";

// A string value, or "<none>" when the key or the value is missing.
std::u16string RegString(HKEY root, const char16_t* path, const char16_t* name) {
  HKEY k;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<none>";
  WCHAR buf[256] = {};
  // Two bytes held back keep a zero at the end of buf even for a string stored without its
  // terminator.
  DWORD size = sizeof buf - 2, type = 0;
  LONG r = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : u"<none>";
}

// The default value of HKLM's mapping key for PRNSHARE.INI.
std::u16string MappingValue() { return RegString(HKEY_LOCAL_MACHINE, kMappingKey, nullptr); }

std::u16string UserValue(const char16_t* path, const char16_t* name) {
  return RegString(HKEY_CURRENT_USER, path, name);
}

bool UserKeyExists(const char16_t* path) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// An entry of STORECFG.INI (a null key: the section's key list), or "<none>".
std::u16string Cfg(const char16_t* section, const char16_t* key) {
  WCHAR buf[256];
  // An empty value also counts as missing, since n is 0 for both. For a key list n spans the names
  // and the nulls between them.
  DWORD n = GetPrivateProfileStringW(section, key, u"", buf, 256, u"STORECFG.INI");
  return n ? std::u16string(buf, n) : u"<none>";
}

// The expected text also tells the constructors apart: those taking an id put it before the key,
// so id 0 turns "k" into "0k", while the one without an id writes plain "k".
TEST(StoreFiles, TheTypeChoosesTheFile) {
  CISErr e;
  {
    CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(u"k", u"statmon"), CISErrOK);
  }
  {
    CrossInstanceStore s(&e, u"windows", CISTypeWinIni, u"");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(u"k", u"win"), CISErrOK);
  }
  {
    CrossInstanceStore s(&e, u"S", 0, CISTypeNamed, u"C:\\own.ini");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(u"k", u"own"), CISErrOK);
  }
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[Common]\n0k=statmon\n");
  EXPECT_NE(Slurp(WinDir() + "/WIN.INI").find("[windows]\nk=win\n"), std::string::npos);
  EXPECT_EQ(Slurp(plat::root::Path() + "/drive_c/own.ini"), "[S]\n0k=own\n");

  // Type 1 and any unknown type use PRNSHARE.INI, which the first such store
  // sends into the current user's registry.
  {
    CrossInstanceStore s(&e, u"Identity", 0, static_cast<CISType>(7), u"");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(u"k", u"shared"), CISErrOK);
  }
  EXPECT_EQ(UserValue(u"Printers\\PRNSHARE.INI\\Identity", u"0k"), u"shared");
  EXPECT_FALSE(Exists(WinDir() + "/PRNSHARE.INI"));
}

// A bad section name is reported, yet the store stays usable and works on Common. e starts as
// CISErrOK so that the first check proves the constructor set it.
TEST(StoreFiles, ConstructionErrorsFallBackToCommon) {
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, u"", 0, CISTypeStatmon, u"");
  EXPECT_EQ(e, CISErrBadArgument);
  EXPECT_EQ(s.StoreStr(u"k", u"v"), CISErrOK);
  CrossInstanceStore n(&e, nullptr, CISTypeStatmon, u"");
  EXPECT_EQ(e, CISErrBadArgument);
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[Common]\n0k=v\n");
  // A missing file argument: the store reports -700 and touches no file.
  CrossInstanceStore f(&e, u"S", 0, CISTypeNamed, nullptr);
  EXPECT_EQ(e, CISErrBadArgument);
  EXPECT_NE(f.StoreStr(u"k", u"v"), CISErrOK);
  // 3 + 260 = 263 characters, more than the MAX_PATH of 260.
  std::u16string longName = u"C:\\" + std::u16string(260, u'n');
  CrossInstanceStore l(&e, u"S", 0, CISTypeNamed, longName.c_str());
  EXPECT_EQ(e, CISErrBadArgument);
  // An unwritable error pointer is ignored.
  CrossInstanceStore quiet(nullptr, u"S", 0, CISTypeStatmon, u"");
  EXPECT_EQ(quiet.StoreStr(u"q", u"1"), CISErrOK);
}

TEST(StoreFiles, TwoPartSectionNames) {
  struct Case {
    const char16_t* name;
    const char16_t* sub;
    const char* section;
  };
  // In the first case the colon goes, a comma joins the parts and the three backslashes become
  // commas: "LPT1" + "," + ",,HOST,Office Printer". Only a colon at the very end is dropped, and
  // only one, so "LPT1::" keeps its first and "C:\out\a.prn" its inner one.
  const Case cases[] = {
      {u"LPT1:", u"\\\\HOST\\Office Printer", "LPT1,,,HOST,Office Printer"},
      {u"LPT1:", u" ", "LPT1"},
      {u"LPT1:", u"", "LPT1"},
      {u"LPT1:", nullptr, "LPT1"},
      {u"LPT1::", u"P", "LPT1:,P"},
      {u"C:\\out\\a.prn", u"Desk Jet", "C:,out,a.prn,Desk Jet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::remove((WinDir() + "/statmon.INI").c_str());
    CISErr e;
    CrossInstanceStore s(&e, c.name, c.sub, 0, CISTypeStatmon, u"");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(u"k", u"v"), CISErrOK);
    EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), std::string("[") + c.section + "]\n0k=v\n");
  }
  // Long first parts are cut at 128 characters, whole names at 192.
  std::remove((WinDir() + "/statmon.INI").c_str());
  // The first part keeps 128 of its 200 characters; the comma and 63 of the second fill the rest
  // up to 192.
  std::u16string first(200, u'p'), sub(200, u's');
  CISErr e;
  CrossInstanceStore s(&e, first.c_str(), sub.c_str(), 0, CISTypeStatmon, u"");
  ASSERT_EQ(s.StoreStr(u"k", u"v"), CISErrOK);
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"),
            "[" + std::string(128, 'p') + "," + std::string(63, 's') + "]\n0k=v\n");
}

// Both sections are written through one store object, and the exact file text shows where each key
// landed. An empty name succeeds without switching, so j joins k in B; a null name returns false.
TEST(StoreFiles, SelectSectionSwitchesWithinTheFile) {
  CISErr e;
  CrossInstanceStore s(&e, u"A", 0, CISTypeStatmon, u"");
  ASSERT_EQ(s.StoreStr(u"k", u"a"), CISErrOK);
  EXPECT_TRUE(s.SelectSection(u"B"));
  ASSERT_EQ(s.StoreStr(u"k", u"b"), CISErrOK);
  EXPECT_TRUE(s.SelectSection(u""));  // keeps B
  ASSERT_EQ(s.StoreStr(u"j", u"b"), CISErrOK);
  EXPECT_FALSE(s.SelectSection(nullptr));
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI"), "[A]\n0k=a\n\n[B]\n0k=b\n0j=b\n");
}

// STORECFG.INI maps each key to its file in a section named "DefMap;" plus the section name. Keys
// there carry the id prefix as they do in the store, so DSMEnable is listed as 0DSMEnable, but
// spooler, from a store without an id, as it is.
TEST(StoreFiles, StorecfgRecordsWhichFileHoldsEachKey) {
  CISErr e;
  CrossInstanceStore s(&e, u"LPT1:", u"Office", 0, CISTypeStatmon, u"");
  unsigned short w = 1;
  ASSERT_EQ(s.StoreWord(u"DSMEnable", w), CISErrOK);
  WCHAR buf[16];
  s.RetrieveStr(u"Missing", buf, 16);  // reads are recorded too
  CrossInstanceStore win(&e, u"windows", CISTypeWinIni, u"");
  ASSERT_EQ(win.StoreStr(u"spooler", u"yes"), CISErrOK);
  EXPECT_EQ(Cfg(u"DefMap;LPT1,Office", u"0DSMEnable"), u"statmon.INI");
  EXPECT_EQ(Cfg(u"DefMap;LPT1,Office", u"0Missing"), u"statmon.INI");
  EXPECT_EQ(Cfg(u"DefMap;windows", u"spooler"), u"WIN.INI");

  // A deleted entry loses its record; a deleted section its whole map.
  ASSERT_EQ(s.Delete(u"Missing"), CISErrOK);
  EXPECT_EQ(Cfg(u"DefMap;LPT1,Office", u"0Missing"), u"<none>");
  EXPECT_EQ(Cfg(u"DefMap;LPT1,Office", u"0DSMEnable"), u"statmon.INI");
  ASSERT_EQ(s.DeleteSection(u"LPT1:", u"Office"), CISErrOK);
  EXPECT_EQ(Cfg(u"DefMap;LPT1,Office", nullptr), u"<none>");
  EXPECT_EQ(Slurp(WinDir() + "/statmon.INI").find("LPT1"), std::string::npos);

  // A key recorded under the plain section name needs no map entry.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Pinned", u"0k", u"elsewhere.ini", u"STORECFG.INI"));
  CrossInstanceStore p(&e, u"Pinned", 0, CISTypeStatmon, u"");
  ASSERT_EQ(p.StoreStr(u"k", u"v"), CISErrOK);
  EXPECT_EQ(Cfg(u"DefMap;Pinned", nullptr), u"<none>");

  // Every construction drops the empty-named entry of [CISConfig].
  ASSERT_TRUE(WritePrivateProfileStringW(u"CISConfig", u"", u"stale", u"STORECFG.INI"));
  CrossInstanceStore again(&e, u"Common", 0, CISTypeStatmon, u"");
  WCHAR v[16];
  // The default comes back only if the entry is gone; a surviving one would give "stale".
  GetPrivateProfileStringW(u"CISConfig", u"", u"<gone>", v, 16, u"STORECFG.INI");
  EXPECT_EQ(std::u16string(v), u"<gone>");
}

// The file is created before the stores, and the hook collects each message. The first
// construction gives one, another Statmon store, a shared and a named one bring the count to four,
// and WIN.INI adds none.
TEST(StoreFiles, AnObsoleteSharedFileIsReportedOnEveryConstructionButForWinIni) {
  Spit(WinDir() + "/PRNSHARE.INI", "[Old]\nk=v\n");
  std::vector<std::u16string> shown;
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view caption, std::u16string_view text, UINT type) {
    shown.push_back(std::u16string(caption) + u"|" + std::u16string(text));
    EXPECT_EQ(type, UINT(MB_ICONERROR | MB_OK));
    return IDOK;
  });
  CISErr e;
  const std::u16string expected =
      u"CrossInstanceStore ERROR|Obsolete Brevant file C:\\WINNT\\PRNSHARE.INI was detected.\n"
      u"Please remove or rename it.";
  { CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u""); }
  EXPECT_EQ(shown.size(), 1u);
  { CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u""); }
  { CrossInstanceStore s(&e, u"Common", 0, CISTypeShared, u""); }
  { CrossInstanceStore s(&e, u"S", 0, CISTypeNamed, u"mine.ini"); }
  EXPECT_EQ(shown.size(), 4u);
  { CrossInstanceStore s(&e, u"windows", CISTypeWinIni, u""); }
  EXPECT_EQ(shown.size(), 4u);
  for (auto& s : shown) EXPECT_EQ(s, expected);
  EXPECT_EQ(e, CISErrOK);  // the warning never changes the result
}

// Registration writes the mapping key that sends PRNSHARE.INI to HKEY_CURRENT_USER. Deleting that
// key between constructions makes a new registration visible: if it comes back, the constructor
// wrote it.
TEST(StoreFiles, SharedFileRegistrationRunsWhileCommonIsEmpty) {
  CISErr e;
  EXPECT_EQ(MappingValue(), u"<none>");
  { CrossInstanceStore s(&e, u"Common", 0, CISTypeShared, u""); }
  EXPECT_EQ(MappingValue(), u"USR:Printers\\PRNSHARE.INI");
  EXPECT_TRUE(UserKeyExists(u"Printers"));

  // Common still empty: the next type-1 construction registers again.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMappingKey), ERROR_SUCCESS);
  { CrossInstanceStore s(&e, u"Common", 0, CISTypeShared, u""); }
  EXPECT_EQ(MappingValue(), u"USR:Printers\\PRNSHARE.INI");

  // Once Common holds a key, constructions leave the registry alone.
  {
    CrossInstanceStore s(&e, u"Common", 0, CISTypeShared, u"");
    ASSERT_EQ(s.StoreStr(u"k", u"v"), CISErrOK);
  }
  EXPECT_EQ(UserValue(u"Printers\\PRNSHARE.INI\\Common", u"0k"), u"v");
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMappingKey), ERROR_SUCCESS);
  // With the mapping deleted the name refers to the file on disk again, so Common must hold a key
  // there for this construction to leave the registry alone.
  Spit(WinDir() + "/PRNSHARE.INI", "[Common]\nx=1\n");
  // The file just written also sets off the obsolete-file message, which is answered here and not
  // counted.
  plat::prompts::ScopedMessageBoxHook quiet([](std::u16string_view, std::u16string_view, UINT) { return IDOK; });
  { CrossInstanceStore s(&e, u"Common", 0, CISTypeShared, u""); }
  EXPECT_EQ(MappingValue(), u"<none>");
  EXPECT_EQ(e, CISErrOK);
}

TEST(StoreFiles, RegistrationFailsQuietlyForAnOrdinaryUser) {
  ::setenv("BREVANT_ADMIN", "0", 1);
  // Up to the unsetenv only EXPECT checks are used: a failed ASSERT would leave the test with the
  // variable still set for those that follow.
  CISErr e;
  {
    // The failed registration does not show in e, and without a mapping the value goes to the file
    // in the Windows directory.
    CrossInstanceStore s(&e, u"Identity", 0, CISTypeShared, u"");
    EXPECT_EQ(e, CISErrOK);
    EXPECT_EQ(s.StoreStr(u"k", u"on disk"), CISErrOK);
  }
  ::unsetenv("BREVANT_ADMIN");
  EXPECT_EQ(MappingValue(), u"<none>");
  EXPECT_NE(Slurp(WinDir() + "/PRNSHARE.INI").find("0k=on disk"), std::string::npos);
}

// Printer names may hold the characters of the INI syntax: they stay exact
// in the file, in the registry mapping and at the interface.
TEST(StoreFiles, NamesWithIniSyntaxCharactersStayExact) {
  // Brackets, '=' and ';' could end a section header, split an entry or start a comment if the
  // names were written and parsed without care.
  const char16_t* printer = u"\\\\HOST\\Lab [2]=a;b";
  const char16_t* key = u"k=1;[x]";
  for (CISType type : {CISTypeStatmon, CISTypeShared}) {
    SCOPED_TRACE(type);
    CISErr e;
    CrossInstanceStore s(&e, u"LPT1:", printer, 0, type, u"");
    ASSERT_EQ(e, CISErrOK);
    ASSERT_EQ(s.StoreStr(key, u"odd"), CISErrOK);
    // "k" is what remains of the other key when cut at its first '=', so a parser that cuts there
    // would mix the two up.
    ASSERT_EQ(s.StoreStr(u"k", u"plain"), CISErrOK);
    CrossInstanceStore again(&e, u"LPT1:", printer, 0, type, u"");
    WCHAR buf[32];
    ASSERT_EQ(again.RetrieveStr(key, buf, 32), CISErrOK);
    EXPECT_EQ(std::u16string(buf), u"odd");
    ASSERT_EQ(again.RetrieveStr(u"k", buf, 32), CISErrOK);
    EXPECT_EQ(std::u16string(buf), u"plain");
    EXPECT_EQ(again.QuerySection(), 2);
    WCHAR names[64];
    ASSERT_EQ(again.RetrieveSection(names, 64), CISErrOK);
    // The list separates names with nulls, and the comparison stops at the first null, so it
    // checks only the first name stored.
    EXPECT_EQ(std::u16string(names), u"0k=1;[x]");
    // No stray section or key appeared.
    CrossInstanceStore lpt(&e, u"LPT1", 0, type, u"");
    EXPECT_EQ(lpt.QuerySection(), 0);
  }
  // Since backslashes are commas by now, the section is one registry key and not a chain of nested
  // ones.
  EXPECT_EQ(UserValue(u"Printers\\PRNSHARE.INI\\LPT1,,,HOST,Lab [2]=a;b", u"0k=1;[x]"), u"odd");
}

TEST(StoreFiles, ProfileFunctionWrappers) {
  // Integers are stored as the hex digits of their bytes, lowest byte first: 0x01020304 becomes
  // 04030201.
  EXPECT_TRUE(CISWriteProfileInt(u"Dev", u"Count", 0x01020304));
  EXPECT_NE(Slurp(WinDir() + "/WIN.INI").find("Count=04030201"), std::string::npos);
  EXPECT_EQ(CISGetProfileInt(u"Dev", u"Count", 7), 0x01020304u);
  EXPECT_EQ(CISGetProfileInt(u"Dev", u"Missing", 7), 7u);
  // A shorter stored value replaces only the leading bytes of the default.
  ASSERT_TRUE(CISWriteProfileString(u"Dev", u"Short", u"ff"));
  // "ff" is one byte and replaces the lowest, 0x44.
  EXPECT_EQ(CISGetProfileInt(u"Dev", u"Short", 0x11223344), 0x112233FFu);

  WCHAR buf[8] = {u'?'};
  EXPECT_EQ(CISGetProfileString(u"Dev", u"Short", u"def", buf, 8), 2u);
  EXPECT_EQ(std::u16string(buf), u"ff");
  // Eight characters of room hold seven plus the terminator, so the default is cut to "a long ".
  EXPECT_EQ(CISGetProfileString(u"Dev", u"None", u"a long default", buf, 8), 7u);
  EXPECT_EQ(std::u16string(buf), u"a long ");
  EXPECT_EQ(CISGetProfileString(u"Dev", u"None", nullptr, buf, 8), 0u);
  EXPECT_EQ(buf[0], 0);
  // The mark shows that an empty section name leaves the buffer alone, unlike a missing key, which
  // writes the default.
  buf[0] = u'?';
  EXPECT_EQ(CISGetProfileString(u"", u"Short", u"def", buf, 8), 0u);
  EXPECT_EQ(buf[0], u'?');
  EXPECT_EQ(CISGetProfileString(u"Dev", u"Short", u"def", nullptr, 8), 0u);
  // A null value deletes the entry, so the next read returns its default of 5.
  EXPECT_TRUE(CISWriteProfileString(u"Dev", u"Short", nullptr));
  EXPECT_EQ(CISGetProfileInt(u"Dev", u"Short", 5), 5u);
  EXPECT_FALSE(CISWriteProfileString(nullptr, u"k", u"v"));

  EXPECT_TRUE(CISWritePrivateProfileString(u"S", u"Name", u"x", u"mine.ini"));
  EXPECT_TRUE(CISWritePrivateProfileInt(u"S", u"Num", 2, u"mine.ini"));
  EXPECT_EQ(Slurp(WinDir() + "/mine.ini"), "[S]\nName=x\nNum=02000000\n");
  EXPECT_EQ(CISGetPrivateProfileInt(u"S", u"Num", 0, u"mine.ini"), 2u);
  EXPECT_EQ(CISGetPrivateProfileString(u"S", u"Name", u"", buf, 8, u"mine.ini"), 1u);
  EXPECT_EQ(std::u16string(buf), u"x");
}

}  // namespace
