/*
 * Checks the results and errno values of _wmkdir and _wrmdir against a small tree on drive C:. The
 * fixture makes an empty, a filled and a write-protected folder; each test then runs a table of
 * paths and looks at the disk to see that refused calls changed nothing.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <nt/direct.h>
#include <sys/stat.h>

#include "setup_host.h"

using namespace setuptest;

namespace {

struct DirCase {
  const char* name;
  const char16_t* path;
  int result;
  int err;
};

class Directories : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDir(OnC("have"));
    MakeDir(OnC("full"));
    Put(OnC("full/f"), "x");
    MakeDir(OnC("locked"));
    MakeDir(OnC("locked/inside"));
    ::chmod(OnC("locked").c_str(), 0555);  // the read-only attribute
  }
  // Gives the write bit back; without it an ordinary user could not remove the folder's contents.
  void TearDown() override { ::chmod(OnC("locked").c_str(), 0755); }
};

TEST_F(Directories, MakeAnswers) {
  // For a protected parent, EACCES comes before EEXIST, even when the folder exists.
  const DirCase cases[] = {
      {"new", u"C:\\new", 0, 0},
      {"exists", u"c:\\HAVE", -1, EEXIST},
      {"parent missing", u"C:\\no\\new", -1, ENOENT},
      {"drive root", u"C:\\", -1, EACCES},
      {"existing, protected parent", u"C:\\locked\\inside", -1, EACCES},
      {"missing, protected parent", u"C:\\locked\\other", -1, EACCES},
      {"missing drive", u"Q:\\x", -1, ENOENT},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    EXPECT_EQ(_wmkdir(c.path), c.result);
    if (c.result) {
      EXPECT_EQ(errno, c.err);
    }
  }
  EXPECT_TRUE(Exists(OnC("new")));
  EXPECT_FALSE(Exists(OnC("locked/other")));
}

TEST_F(Directories, RemoveAnswers) {
  // Order matters: the first row removes the folder that the second must find missing.
  const DirCase cases[] = {
      {"empty", u"C:\\HAVE", 0, 0},
      {"missing", u"C:\\have", -1, ENOENT},
      {"not empty", u"C:\\full", -1, ENOTEMPTY},
      {"a file", u"C:\\full\\f", -1, ENOENT},
      {"protected parent", u"C:\\locked\\inside", -1, EACCES},
      {"drive root", u"C:\\", -1, EACCES},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    EXPECT_EQ(_wrmdir(c.path), c.result);
    if (c.result) {
      EXPECT_EQ(errno, c.err);
    }
  }
  EXPECT_TRUE(Exists(OnC("locked/inside")));
}

}  // namespace
