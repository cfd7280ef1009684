/*
 * Checks directory searches with FindFirstFileW, FindNextFileW and FindClose on a small folder
 * that is built on the host before each test. List runs one whole search and folds it into a
 * string, so a single comparison covers the names, their order and the error. The last test calls
 * the functions directly to look at the record itself and at handles of the wrong kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/text.h>

#include "host.h"

using namespace filetest;

namespace {

// The numeric fields take 44 bytes and the two names 260 and 14 two-byte characters: 44 + 520 + 28
// = 592.
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "the record's documented size");

class Find : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDir(OnC("list"));
    // The pattern rows rely on the mixed case, the differing lengths and README's missing
    // extension. The content is five bytes, the size the record is checked for.
    for (const char* name : {"alpha.txt", "Beta.TXT", "gamma.dat", "README", "a1.txt", "ab.txt"})
      Put(OnC("list/") + name, "12345");
    MakeDir(OnC("list/Sub"));
  }
};

// The names a pattern lists, in order; "!<error>" when FindFirstFileW fails.
std::string List(const char16_t* pattern) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return "!" + std::to_string(GetLastError());
  std::string out;
  // FindFirstFileW has already filled d with the first entry, so it is used before the next one is
  // fetched.
  do {
    if (!out.empty()) out += ' ';
    out += plat::ToUtf8(plat::WideView(d.cFileName));
  } while (FindNextFileW(h, &d));
  // Read before FindClose can change it; this error tells a finished search from a broken one.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return out;
}

TEST_F(Find, WildcardsTable) {
  struct Case {
    const char16_t* pattern;
    const char* names;
  };
  const Case cases[] = {
      {u"C:\\list\\*", ". .. a1.txt ab.txt alpha.txt Beta.TXT gamma.dat README Sub"},
      {u"C:\\list\\*.*", ". .. a1.txt ab.txt alpha.txt Beta.TXT gamma.dat README Sub"},
      {u"C:\\LIST\\*.txt", "a1.txt ab.txt alpha.txt Beta.TXT"},
      {u"c:/list/a?.TXT", "a1.txt ab.txt"},
      {u"C:\\list\\?????.*", "alpha.txt gamma.dat"},
      {u"C:\\list\\*a*", "a1.txt ab.txt alpha.txt Beta.TXT gamma.dat README"},
      {u"C:\\list\\readme", "README"},
      {u"C:\\list\\README.*", "README"},
      {u"C:\\list\\sub", "Sub"},
      {u"C:\\list\\*.none", "!2"},
      {u"C:\\list\\", "!2"},
      {u"C:\\nowhere\\*", "!3"},
      {u"C:\\list\\README\\*", "!3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(List(c.pattern), c.names) << plat::ToUtf8(c.pattern);
  }
}

TEST_F(Find, RelativePatternsUseTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\List"));
  EXPECT_EQ(List(u"*.dat"), "gamma.dat");
  EXPECT_EQ(List(u"Sub\\*"), ". ..");
  // A drive letter without a backslash means the current directory on that drive, not its root.
  EXPECT_EQ(List(u"C:*.dat"), "gamma.dat");
  // A drive's root has no "." and "..".
  std::string root = List(u"C:\\*");
  // Searching backwards from position 0 can match only at the very start.
  EXPECT_EQ(root.rfind(". ", 0), std::string::npos) << root;
  EXPECT_NE(root.find("list"), std::string::npos) << root;
}

TEST_F(Find, FindDataDescribesTheEntry) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(u"C:\\list\\alpha.txt", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(d.nFileSizeLow, 5u);
  EXPECT_EQ(d.nFileSizeHigh, 0u);
  EXPECT_EQ(d.cAlternateFileName[0], 0);
  EXPECT_NE(d.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(FindNextFileW(h, &d));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  h = FindFirstFileW(u"C:\\list\\Sub", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(d.nFileSizeLow, 0u);
  FindClose(h);

  // Only find handles are for FindNextFileW and FindClose.
  HANDLE file = CreateFileW(u"C:\\list\\README", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileW(file, &d));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(file));
  // This success shows that the refused FindClose left the file handle open.
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(FindFirstFileW(nullptr, &d), INVALID_HANDLE_VALUE);
}

}  // namespace
