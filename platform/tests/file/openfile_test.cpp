/*
 * Runs OpenFile and the _l* calls on Windows paths, then checks the files they leave on the host
 * through helpers such as Put, Get and Exists. The fixture makes C:\work and sets it as the
 * current directory before each test, so bare names are looked up there first. A test's OFSTRUCT
 * carries the resolved path and error code from one call to the next, and the OF_REOPEN step
 * relies on the path left by the earlier create.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <nt/kernel.h>

#include "host.h"

using namespace filetest;

namespace {

// Two single bytes, three 16-bit words and a 128-byte path add up to 2 + 6 + 128 = 136, with no
// padding.
static_assert(sizeof(OFSTRUCT) == 136, "the record's documented size");

class OpenFileTest : public ::testing::Test {
 protected:
  // A umask of 022 removes write permission for group and others, so the 0644 expected in
  // OldStyleCalls does not depend on the environment running the tests.
  void SetUp() override {
    ::umask(022);
    MakeDir(OnC("work"));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\work"));
  }
  OFSTRUCT of{};
};

// Where OpenFile found a bare name, read back through the handle.
std::string Found(const char* name, OFSTRUCT* of) {
  HFILE f = OpenFile(name, of, OF_READ);
  if (f == HFILE_ERROR) return "error " + std::to_string(of->nErrCode);
  char buf[64] = {};
  // The count is unsigned, so a failed read arrives as UINT(HFILE_ERROR). The return below turns
  // that into 0, or the string would be built with a huge length.
  UINT n = _lread(f, buf, sizeof buf - 1);
  EXPECT_EQ(_lclose(f), 0);
  return std::string(of->szPathName) + " " + std::string(buf, n == UINT(HFILE_ERROR) ? 0 : n);
}

// Files are added in reverse search order and the earlier ones stay, so each new copy must win
// over those before it: Windows folder, then system32, then the current directory.
TEST_F(OpenFileTest, BareNamesSearchTheUsualFolders) {
  EXPECT_EQ(Found("search.ini", &of), "error 2");
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  Put(OnC("WINNT/SEARCH.INI"), "windows");
  // The record joins the folder found with the caller's spelling of the name, not the SEARCH.INI
  // on disk.
  EXPECT_EQ(Found("search.ini", &of), "C:\\WINNT\\search.ini windows");
  Put(OnC("WINNT/system32/search.ini"), "system");
  EXPECT_EQ(Found("search.ini", &of), "C:\\WINNT\\system32\\search.ini system");
  Put(OnC("work/Search.Ini"), "current");
  EXPECT_EQ(Found("SEARCH.INI", &of), "C:\\work\\SEARCH.INI current");
  EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(of.nErrCode, 0);

  // A name with a folder is taken as it is.
  ::unlink(OnC("work/Search.Ini").c_str());
  EXPECT_EQ(Found(".\\search.ini", &of), "error 2");
  EXPECT_EQ(Found("c:\\winnt\\Search.ini", &of), "C:\\winnt\\Search.ini windows");
  // A folder of the same name does not count as found.
  MakeDir(OnC("work/search.ini"));
  EXPECT_EQ(Found("search.ini", &of), "C:\\WINNT\\system32\\search.ini system");
}

TEST_F(OpenFileTest, ParseExistAndDelete) {
  // OF_PARSE only resolves the name: it returns 0 and fills in the path although no such file
  // exists.
  EXPECT_EQ(OpenFile("new.dat", &of, OF_PARSE), 0);
  EXPECT_STREQ(of.szPathName, "C:\\work\\new.dat");
  EXPECT_FALSE(Exists(OnC("work/new.dat")));

  EXPECT_EQ(OpenFile("new.dat", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  Put(OnC("WINNT/new.dat"), "x");
  EXPECT_EQ(OpenFile("new.dat", &of, OF_EXIST), 1);
  EXPECT_STREQ(of.szPathName, "C:\\WINNT\\new.dat");

  // Deleting searches as well: the current directory is C:\work, yet the copy in WINNT goes.
  EXPECT_EQ(OpenFile("new.dat", &of, OF_DELETE), 1);
  EXPECT_FALSE(Exists(OnC("WINNT/new.dat")));
  EXPECT_EQ(OpenFile("new.dat", &of, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);

  // A name too long for the record is refused rather than cut.
  std::string longName = "C:\\" + std::string(130, 'n');
  EXPECT_EQ(OpenFile(longName.c_str(), &of, OF_PARSE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(OpenFile("x", nullptr, OF_READ), HFILE_ERROR);
}

TEST_F(OpenFileTest, CreateWriteSeekReadAndReopen) {
  Put(OnC("work/data.bin"), "old contents");
  HFILE f = OpenFile("data.bin", &of, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_STREQ(of.szPathName, "C:\\work\\data.bin");
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
  // The six bytes written put the end at 6, and 4 back from there is 2. The read asks for 8 bytes
  // and gets the 4 left, "cdef"; the zeroed buffer ends the string.
  EXPECT_EQ(_llseek(f, 0, FILE_END), 6);
  EXPECT_EQ(_llseek(f, -4, FILE_CURRENT), 2);
  char buf[8] = {};
  EXPECT_EQ(_lread(f, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "cdef");
  EXPECT_EQ(_lread(f, buf, sizeof buf), 0u);
  EXPECT_EQ(_llseek(f, -1, FILE_BEGIN), HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
  EXPECT_EQ(Get(OnC("work/data.bin")), "abcdef");

  // OF_REOPEN opens the path the record holds.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
  // The current directory has just moved to C:\, so this succeeds only by using the full path in
  // the record.
  f = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "x", 1), UINT(HFILE_ERROR));  // opened for reading
  EXPECT_EQ(_lread(f, buf, 3), 3u);
  _lclose(f);
}

TEST_F(OpenFileTest, OldStyleCalls) {
  EXPECT_EQ(_lopen("C:\\work\\none", OF_READ), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  HFILE f = _lcreat("C:\\work\\made.txt", 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "made", 4), 4u);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(Mode(OnC("work/made.txt")), 0644u);

  f = _lopen("c:\\WORK\\MADE.TXT", OF_READWRITE);
  ASSERT_NE(f, HFILE_ERROR);
  // The HFILE is the kernel handle's value.
  EXPECT_EQ(GetFileSize(LongToHandle(f), nullptr), 4u);
  EXPECT_EQ(_llseek(f, 0, FILE_END), 4);
  EXPECT_EQ(_lwrite(f, "!", 1), 1u);
  _lclose(f);
  EXPECT_EQ(Get(OnC("work/made.txt")), "made!");

  // Attribute 1 is read-only. It binds later opens, so the OF_WRITE open below is denied.
  f = _lcreat("C:\\work\\ro.txt", 1);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "ro", 2), 2u);  // the creating handle may still write
  _lclose(f);
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\ro.txt"), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(_lopen("C:\\work\\ro.txt", OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

  char buf[4];
  EXPECT_EQ(_lread(HFILE(0x7FF0), buf, 4), UINT(HFILE_ERROR));
  EXPECT_EQ(_lread(HFILE_ERROR, buf, 4), UINT(HFILE_ERROR));
  EXPECT_EQ(_llseek(HFILE_ERROR, 0, FILE_BEGIN), HFILE_ERROR);
}

}  // namespace
