/*
 * Checks the calls that answer with folder paths, the current directory, full path names and
 * temporary file names. The string calls share one convention: the length without the NUL when the
 * text fits, and the size needed with it when it does not. The current directory and the virtual
 * clock belong to the whole process, so tests that depend on a directory set it first, and
 * TempNames turns the clock on and off around each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include <nt/kernel.h>
#include <plat/clock.h>
#include <plat/text.h>

#include "host.h"

using namespace filetest;

namespace {

std::string Narrow(const WCHAR* s) { return plat::ToUtf8(plat::WideView(s)); }

TEST(Folders, StringCallsAnswerTheNeededSizeWhenTheBufferIsShort) {
  WCHAR w[MAX_PATH];
  char a[MAX_PATH];
  // The path has 8 characters, so a buffer of 9 is just enough, while one of 8 gets the answer 9.
  EXPECT_EQ(GetTempPathW(MAX_PATH, w), 8u);
  EXPECT_EQ(Narrow(w), "C:\\TEMP\\");
  EXPECT_EQ(GetTempPathW(8, w), 9u);  // no room for the NUL
  EXPECT_EQ(GetTempPathW(0, nullptr), 9u);
  EXPECT_EQ(GetTempPathW(9, w), 8u);
  EXPECT_EQ(GetTempPathA(MAX_PATH, a), 8u);
  EXPECT_STREQ(a, "C:\\TEMP\\");

  EXPECT_EQ(GetSystemDirectoryW(w, MAX_PATH), 17u);
  EXPECT_EQ(Narrow(w), "C:\\WINNT\\system32");
  EXPECT_EQ(GetSystemDirectoryW(w, 17), 18u);
  EXPECT_EQ(GetSystemDirectoryA(a, MAX_PATH), 17u);
  EXPECT_STREQ(a, "C:\\WINNT\\system32");
  EXPECT_EQ(GetWindowsDirectoryW(w, MAX_PATH), 8u);
  EXPECT_EQ(Narrow(w), "C:\\WINNT");
  EXPECT_EQ(GetWindowsDirectoryA(a, 3), 9u);
  EXPECT_EQ(GetWindowsDirectoryA(a, MAX_PATH), 8u);
  EXPECT_STREQ(a, "C:\\WINNT");
}

TEST(Folders, CurrentDirectory) {
  WCHAR w[MAX_PATH];
  char a[MAX_PATH];
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, w), 3u);
  EXPECT_EQ(Narrow(w), "C:\\");
  EXPECT_TRUE(SetCurrentDirectoryW(u"c:\\winnt\\SYSTEM32"));
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, a), 17u);
  // The drive letter comes back in upper case, but the folder names keep the case the call gave
  // them.
  EXPECT_STREQ(a, "C:\\winnt\\SYSTEM32");
  EXPECT_EQ(GetCurrentDirectoryW(5, w), 18u);
  EXPECT_TRUE(SetCurrentDirectoryA(".."));
  // ".." leads from C:\winnt\SYSTEM32 to C:\winnt, which has 8 characters.
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, w), 8u);
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  Put(OnC("plain.txt"), "");
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\plain.txt"));
  // A name that exists but is no folder gets its own error, unlike the missing one above.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

TEST(Folders, FullPathName) {
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\WINNT"));
  WCHAR w[MAX_PATH];
  LPWSTR part = nullptr;
  // The test makes no folder called sub: the path is worked out as text, and sub\.. cancels out.
  EXPECT_EQ(GetFullPathNameW(u"sub\\..\\WIN.INI", MAX_PATH, w, &part), 16u);
  EXPECT_EQ(Narrow(w), "C:\\WINNT\\WIN.INI");
  ASSERT_NE(part, nullptr);
  // part points into w, so it holds only until w is written again.
  EXPECT_EQ(Narrow(part), "WIN.INI");
  EXPECT_EQ(GetFullPathNameW(u"sub\\", MAX_PATH, w, &part), 13u);
  EXPECT_EQ(Narrow(w), "C:\\WINNT\\sub\\");
  // A trailing backslash leaves no file part, so the pointer from the call before has to be reset.
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(GetFullPathNameW(u"WIN.INI", 4, w, nullptr), 17u);
  EXPECT_EQ(GetFullPathNameW(u"a|b", MAX_PATH, w, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

// Fixes the tick count, whose low 16 bits give the first number tried when unique is 0, so that
// the names can be predicted.
class TempNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    plat::clock::SetVirtual(true, 0x7ABCD);  // ticks end in ABCD
  }
  // Later tests in the same process would otherwise run on the virtual clock.
  void TearDown() override { plat::clock::SetVirtual(false); }
};

TEST_F(TempNames, UniqueZeroCreatesTheFileExclusively) {
  WCHAR name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP", u"prefix", 0, name), 0xABCDu);
  // Only the first three characters of the prefix are used.
  EXPECT_EQ(Narrow(name), "C:\\TEMP\\preABCD.TMP");
  const std::string host = OnC("TEMP/preABCD.TMP");
  ASSERT_TRUE(Exists(host));
  // Tighter than the umask of 022 would make it: only the owner may read or write a temporary
  // file.
  EXPECT_EQ(Mode(host), 0600u);
  EXPECT_EQ(Get(host), "");

  // Names taken (in any case) are skipped; the number counts on.
  Put(OnC("TEMP/PREABCE.tmp"), "taken");
  // ABCD was created by the first call and ABCE is taken, so ABCF is next. The folder's trailing
  // backslash is not doubled in the name.
  EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP\\", u"pre", 0, name), 0xABCFu);
  EXPECT_EQ(Narrow(name), "C:\\TEMP\\preABCF.TMP");
  EXPECT_EQ(Get(OnC("TEMP/PREABCE.tmp")), "taken");
}

TEST_F(TempNames, CountingWrapsPastZero) {
  plat::clock::SetVirtual(true, 0xFFFF);
  WCHAR name[MAX_PATH];
  Put(OnC("TEMP/qzFFFF.TMP"), "");
  // After FFFF the 16-bit number wraps to 0, which as a result would mean failure, so it is passed
  // over for 1.
  EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP", u"qz", 0, name), 1u);
  EXPECT_EQ(Narrow(name), "C:\\TEMP\\qz0001.TMP");
  // A tick count ending in 0000 starts at 1.
  plat::clock::SetVirtual(true, 0x30000);
  // Starting at 1, the search finds qz0001.TMP from the call above and moves on to 2.
  EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP", u"qz", 0, name), 2u);
}

TEST_F(TempNames, NonzeroUniqueOnlyFormsTheName) {
  WCHAR name[MAX_PATH];
  // The result is the whole number, but the name takes only its low 16 bits, 2345. As no file is
  // made, the folder need not exist either, as C:\nowhere shows below.
  EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP", u"ab", 0x12345, name), 0x12345u);
  EXPECT_EQ(Narrow(name), "C:\\TEMP\\ab2345.TMP");
  EXPECT_FALSE(Exists(OnC("TEMP/ab2345.TMP")));
  EXPECT_EQ(GetTempFileNameW(u"C:\\nowhere", nullptr, 7, name), 7u);
  EXPECT_EQ(Narrow(name), "C:\\nowhere\\0007.TMP");
}

TEST_F(TempNames, CurrentDirectoryAndNarrowForm) {
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\WINNT"));
  char name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA(".", "qz", 0, name), 0xABCDu);
  EXPECT_STREQ(name, ".\\qzABCD.TMP");
  EXPECT_TRUE(Exists(OnC("WINNT/qzABCD.TMP")));
  // The relative name leads to the same file through the current directory, and
  // ERROR_ALREADY_EXISTS on a successful open confirms that it was there.
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(h);

  WCHAR w[MAX_PATH];
  EXPECT_EQ(GetTempFileNameW(u"C:\\nowhere", u"qz", 0, w), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  Put(OnC("WINNT/WIN.INI"), "");
  EXPECT_EQ(GetTempFileNameW(u"C:\\WINNT\\WIN.INI", u"qz", 0, w), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  // The folder has 253 characters; a backslash and a name such as qzABCD.TMP would make 264, more
  // than the 260 of MAX_PATH.
  std::u16string longPath = u"C:\\" + std::u16string(250, u'a');
  EXPECT_EQ(GetTempFileNameW(longPath.c_str(), u"qz", 0, w), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
}

}  // namespace
