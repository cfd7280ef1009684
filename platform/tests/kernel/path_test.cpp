/*
 * Checks how Windows paths are made absolute, mapped to host files under the platform's root and
 * back, and told apart from device names, and how text is converted and case-folded. The path
 * calls share one current directory: the table's bare WIN.INI expects it to be C:\, while a later
 * test moves it to C:\winnt.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include <plat/root.h>
#include <plat/text.h>

namespace {

// An error of 0 means success; failing cases have a null out, and the loop then leaves the result
// unchecked.
struct FullCase {
  const char16_t* in;
  DWORD error;
  const char16_t* out;
};

TEST(Path, FullPathTable) {
  // Take c:/winnt/./system32/../win.ini: slashes turn into backslashes, the dot goes, system32 and
  // .. cancel out, and only the drive letter is put in upper case. A .. at the root is dropped.
  const FullCase cases[] = {
      {u"C:\\WINNT\\WIN.INI", 0, u"C:\\WINNT\\WIN.INI"},
      {u"c:/winnt/./system32/../win.ini", 0, u"C:\\winnt\\win.ini"},
      {u"C:\\..\\..\\x", 0, u"C:\\x"},
      {u"WIN.INI", 0, u"C:\\WIN.INI"},
      {u"\\TEMP\\a.tmp", 0, u"C:\\TEMP\\a.tmp"},
      {u"C:\\dir\\name.  ", 0, u"C:\\dir\\name"},
      {u"C:\\a\\\\b\\", 0, u"C:\\a\\b"},
      {u"C:\\\\winnt\\JA\\setupmain.exe", 0, u"C:\\winnt\\JA\\setupmain.exe"},  // a drive root joined with "\\..."
      {u"C:", 0, u"C:\\"},
      {u"\\\\.\\LPT1", 0, u"\\\\.\\LPT1"},
      {u"\\\\?\\C:\\x", 0, u"C:\\x"},
      {u"", ERROR_PATH_NOT_FOUND, nullptr},
      {u"C:\\a<b", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a\\b:c", ERROR_INVALID_NAME, nullptr},
      {u"C:\\a|b", ERROR_INVALID_NAME, nullptr},
      {u"\\\\HOST\\share\\f", ERROR_BAD_NETPATH, nullptr},
  };
  for (const auto& c : cases) {
    std::u16string full;
    DWORD e = plat::path::Full(c.in, &full);
    EXPECT_EQ(e, c.error) << plat::ToUtf8(c.in);
    if (c.out) {
      EXPECT_EQ(plat::ToUtf8(full), plat::ToUtf8(c.out)) << plat::ToUtf8(c.in);
    }
  }
  // 3 + 300 = 303 characters, above the MAX_PATH of 260.
  std::u16string longPath = u"C:\\" + std::u16string(300, u'a');
  EXPECT_EQ(plat::path::Full(longPath, nullptr), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

TEST(Path, HostPathsMatchCaseInsensitively) {
  const std::string root = plat::root::Path();
  ::mkdir((root + "/drive_c/Program Files").c_str(), 0755);
  std::string host;
  ASSERT_EQ(plat::path::ToHost(u"c:\\winnt\\WIN.ini", &host), 0u);
  // Parts that exist take the host's spelling, here WINNT; the rest keep the caller's, so a path
  // can be mapped before its file is created.
  EXPECT_EQ(host, root + "/drive_c/WINNT/WIN.ini");
  ASSERT_EQ(plat::path::ToHost(u"C:\\PROGRAM FILES\\New\\x.txt", &host), 0u);
  EXPECT_EQ(host, root + "/drive_c/Program Files/New/x.txt");
  // A drive the machine lacks.
  EXPECT_EQ(plat::path::ToHost(u"Q:\\x", &host), DWORD(ERROR_PATH_NOT_FOUND));
  ::mkdir((root + "/drive_d").c_str(), 0755);
  // The drive_d folder made just above is what makes drive D: exist.
  ASSERT_EQ(plat::path::ToHost(u"d:\\setup.ini", &host), 0u);
  EXPECT_EQ(host, root + "/drive_d/setup.ini");

  std::u16string win;
  ASSERT_TRUE(plat::path::ToWindows(root + "/drive_c/WINNT/statmon.INI", &win));
  EXPECT_EQ(plat::ToUtf8(win), "C:\\WINNT\\statmon.INI");
  EXPECT_FALSE(plat::path::ToWindows("/etc/passwd", &win));
  // Host-absolute looking paths stay inside the drive.
  ASSERT_EQ(plat::path::ToHost(u"/etc/passwd", &host), 0u);
  EXPECT_EQ(host, root + "/drive_c/etc/passwd");
}

TEST(Path, CurrentDirectoryAndDevices) {
  EXPECT_EQ(plat::ToUtf8(plat::path::CurrentDirectory()), "C:\\");
  EXPECT_EQ(plat::path::SetCurrentDirectory(u"c:\\winnt"), 0u);
  std::u16string full;
  ASSERT_EQ(plat::path::Full(u"statmon.ini", &full), 0u);
  EXPECT_EQ(plat::ToUtf8(full), "C:\\winnt\\statmon.ini");
  EXPECT_EQ(plat::path::SetCurrentDirectory(u"C:\\nowhere"), DWORD(ERROR_PATH_NOT_FOUND));

  std::u16string dev;
  EXPECT_TRUE(plat::path::IsDevice(u"\\\\.\\lpt1", &dev));
  EXPECT_EQ(plat::ToUtf8(dev), "LPT1");
  EXPECT_TRUE(plat::path::IsDevice(u"LPT2:", &dev));
  EXPECT_EQ(plat::ToUtf8(dev), "LPT2");
  EXPECT_TRUE(plat::path::IsDevice(u"\\\\.\\NONSPOOLED_FILE", &dev));
  EXPECT_FALSE(plat::path::IsDevice(u"LPT0", &dev));
  EXPECT_FALSE(plat::path::IsDevice(u"C:\\LPT1.txt", &dev));
}

TEST(Text, Utf16AndCaseFolding) {
  EXPECT_EQ(plat::ToUtf8(u"A\u00e9\u20ac\U0001F600"), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(plat::ToUtf16("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), u"A\u00e9\u20ac\U0001F600");
  // Neither byte forms a character, FF being invalid and C3 a lead byte without its follower, so
  // each becomes one U+FFFD.
  EXPECT_EQ(plat::ToUtf16("\xff\xc3"), u"\ufffd\ufffd");
  EXPECT_TRUE(plat::EqualNoCase(u"Stra\u00dfe \u00e9t\u00e9", u"STRA\u00dfE \u00c9T\u00c9"));
  EXPECT_EQ(plat::UpperChar(u'\u0101'), u'\u0100');
  // Upper case is the odd code here but the even one in the pair above, so clearing the lowest bit
  // would not do for both.
  EXPECT_EQ(plat::UpperChar(u'\u013a'), u'\u0139');
  EXPECT_EQ(plat::UpperChar(u'\u044f'), u'\u042f');
  EXPECT_EQ(plat::AnsiToWide("\x80\xe9"), u"\u20ac\u00e9");
  // The last character has no place in the ANSI code page and becomes a question mark.
  EXPECT_EQ(plat::WideToAnsi(u"\u20ac\u00e9\u4e00"), "\x80\xe9?");
}

}  // namespace
