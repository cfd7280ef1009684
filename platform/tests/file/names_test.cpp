/*
 * Checks the calls that act on names instead of open handles: deleting, copying, moving,
 * attributes and folders. Each test starts from a folder with one ordinary file and a read-only
 * file beside it, and it often gives names in another case than the host has. Results are
 * confirmed on the host side, and after several refusals the test also checks that the data is
 * still there. The steps within a test depend on what earlier ones created, renamed or removed, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string>

#include <nt/kernel.h>

#include "host.h"

using namespace filetest;

namespace {

class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    MakeDir(OnC("dir"));
    Put(OnC("dir/a.txt"), "alpha");
    // Filled while it is still writable; the mode 0444 set next is what shows as
    // FILE_ATTRIBUTE_READONLY.
    Put(OnC("ro.txt"), "read-only");
    ::chmod(OnC("ro.txt").c_str(), 0444);
  }
};

TEST_F(Names, DeleteFile) {
  struct Case {
    const char16_t* name;
    BOOL ok;
    DWORD error;
  };
  // The first row deletes a.txt under another case, so the second finds the same name gone. A
  // missing folder on the way gives ERROR_PATH_NOT_FOUND instead.
  const Case cases[] = {
      {u"C:\\DIR\\A.TXT", TRUE, 0},
      {u"C:\\dir\\a.txt", FALSE, ERROR_FILE_NOT_FOUND},
      {u"C:\\nodir\\a.txt", FALSE, ERROR_PATH_NOT_FOUND},
      {u"C:\\dir", FALSE, ERROR_ACCESS_DENIED},
      {u"C:\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
      {u"", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.name));
    EXPECT_EQ(DeleteFileW(c.name), c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_FALSE(Exists(OnC("dir/a.txt")));
  // On a POSIX host the mode 0444 does not stop an unlink, which depends on the folder's
  // permissions, so the refusal has to come from a check of the file itself.
  EXPECT_TRUE(Exists(OnC("ro.txt")));
  EXPECT_FALSE(DeleteFileW(nullptr));
  Put(OnC("narrow.txt"), "x");
  EXPECT_TRUE(DeleteFileA("c:\\NARROW.TXT"));
}

TEST_F(Names, CopyFileKeepsDataAttributesAndWriteTime) {
  // A fixed time in September 2001 cannot be mistaken for the moment of copying.
  struct utimbuf old {1000000000, 1000000000};
  ::utime(OnC("dir/a.txt").c_str(), &old);
  ASSERT_TRUE(CopyFileW(u"C:\\dir\\a.txt", u"C:\\b.txt", TRUE));
  EXPECT_EQ(Get(OnC("b.txt")), "alpha");
  struct stat st {};
  ::stat(OnC("b.txt").c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000000);

  // TRUE refuses an existing target, and B.TXT counts as existing because of b.txt. With FALSE the
  // later copy goes into that same file, which keeps its host name b.txt.
  EXPECT_FALSE(CopyFileW(u"C:\\dir\\a.txt", u"C:\\B.TXT", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  Put(OnC("dir/a.txt"), "newer");
  EXPECT_TRUE(CopyFileA("C:\\dir\\a.txt", "C:\\B.TXT", FALSE));
  EXPECT_EQ(Get(OnC("b.txt")), "newer");

  // A read-only source gives a read-only copy, which then refuses overwriting.
  ASSERT_TRUE(CopyFileW(u"C:\\ro.txt", u"C:\\ro2.txt", FALSE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro2.txt"), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CopyFileW(u"C:\\dir\\a.txt", u"C:\\ro2.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get(OnC("ro2.txt")), "read-only");

  // Onto itself (under another case): refused, and the data survives.
  EXPECT_FALSE(CopyFileW(u"C:\\b.txt", u"c:\\B.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // Emptying the target before noticing that both names mean one file would have destroyed the
  // source.
  EXPECT_EQ(Get(OnC("b.txt")), "newer");

  EXPECT_FALSE(CopyFileW(u"C:\\none.txt", u"C:\\c.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(u"C:\\dir", u"C:\\c.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(u"C:\\b.txt", u"C:\\dir", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(u"C:\\b.txt", u"C:\\nodir\\c.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Names, MoveFile) {
  Put(OnC("b.txt"), "beta");
  EXPECT_FALSE(MoveFileW(u"C:\\b.txt", u"C:\\dir\\A.TXT"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(u"C:\\b.txt", u"C:\\dir\\A.TXT", MOVEFILE_REPLACE_EXISTING));
  // The content is replaced but the host name stays a.txt, although the call said A.TXT.
  EXPECT_EQ(Get(OnC("dir/a.txt")), "beta");
  EXPECT_FALSE(Exists(OnC("b.txt")));

  // A change of case only renames.
  EXPECT_TRUE(MoveFileW(u"C:\\dir\\a.txt", u"C:\\dir\\A.txt"));
  EXPECT_TRUE(Exists(OnC("dir/A.txt")));
  EXPECT_FALSE(Exists(OnC("dir/a.txt")));

  // Folders move too; into a folder of their own they do not.
  EXPECT_TRUE(MoveFileA("C:\\DIR", "C:\\moved"));
  EXPECT_EQ(Get(OnC("moved/A.txt")), "beta");
  MakeDir(OnC("moved/inner"));
  EXPECT_FALSE(MoveFileW(u"C:\\moved", u"C:\\moved\\inner\\x"));

  Put(OnC("c.txt"), "c");
  // MOVEFILE_REPLACE_EXISTING overrides neither a read-only target nor, as the next call shows, a
  // folder.
  EXPECT_FALSE(MoveFileExW(u"C:\\c.txt", u"C:\\ro.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(u"C:\\c.txt", u"C:\\moved", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(u"C:\\c.txt", u"C:\\d.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(MoveFileW(u"C:\\none", u"C:\\d.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileW(u"C:\\c.txt", u"C:\\nodir\\d.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(MoveFileW(u"C:\\", u"C:\\elsewhere"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // c.txt was the source of several refused moves, and none of them may have taken it away.
  EXPECT_TRUE(Exists(OnC("c.txt")));
}

TEST_F(Names, Attributes) {
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\a.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("c:\\RO.TXT"), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\nodir\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  // FILE_ATTRIBUTE_ARCHIVE is accepted but not kept, so reading back gives FILE_ATTRIBUTE_READONLY
  // alone. On the host the mode goes from 0644 to 0444, and FILE_ATTRIBUTE_NORMAL brings back the
  // owner's write bit only.
  EXPECT_TRUE(SetFileAttributesW(u"C:\\dir\\a.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Mode(OnC("dir/a.txt")), 0444u);
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\a.txt"), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(SetFileAttributesW(u"C:\\dir\\a.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Mode(OnC("dir/a.txt")), 0644u);
  EXPECT_TRUE(SetFileAttributesW(u"C:\\dir", FILE_ATTRIBUTE_READONLY));  // no effect on a folder
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(SetFileAttributesW(u"C:\\none", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Names, Directories) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\dir\\sub", nullptr));
  // This is 0777 less the umask of 022.
  EXPECT_EQ(Mode(OnC("dir/sub")), 0755u);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\DIR\\SUB", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA("C:\\x\\y", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  // The folder holds a.txt and sub at this point, and a refused removal must leave both for the
  // steps below.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\dir"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\dir\\a.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\none"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\Dir\\Sub"));
  EXPECT_FALSE(Exists(OnC("dir/sub")));

  // A drive's root stays, even an empty one.
  MakeDir(plat::root::Path() + "/drive_d");
  EXPECT_FALSE(RemoveDirectoryW(u"D:\\"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Exists(plat::root::Path() + "/drive_d"));
}

}  // namespace
