/*
 * Tests the splitting, joining and trimming of command lines as pure string functions, without
 * starting a process. The splitter is checked against the shared table first, and the joiner is
 * then checked through the splitter, so a fault in splitting can show up in the round trip as
 * well. The last test covers the Windows call that returns the arguments as an array.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/process.h>

#include "cmdline_cases.h"

using plat::process::ArgumentsOf;
using plat::process::JoinCommandLine;
using plat::process::SplitCommandLine;

namespace {

TEST(CommandLine, SplitsByTheWindowsRules) {
  for (const auto& c : testcases::kSplitCases) {
    SCOPED_TRACE(std::string(c.note));
    EXPECT_EQ(SplitCommandLine(c.line), c.argv);
  }
}

TEST(CommandLine, EmptyLineHasNoArguments) { EXPECT_TRUE(SplitCommandLine(u"").empty()); }

TEST(CommandLine, ArgumentsFollowTheProgramToken) {
  struct Case {
    std::u16string_view line, tail;
  };
  // Blanks between the program token and the arguments are dropped, but those at the end are kept:
  // the third row gives x with its two trailing blanks.
  const Case cases[] = {
      {u"prog a b", u"a b"},
      {u"prog", u""},
      {u"prog   \t x  ", u"x  "},
      {u"\"C:\\Program Files\\p.exe\"  -x \"y\"", u"-x \"y\""},
      {u"\"a b\"c d", u"d"},
      {u" prog a", u"prog a"},  // a leading blank ends an empty program token
  };
  for (const auto& c : cases) EXPECT_EQ(ArgumentsOf(c.line), c.tail) << std::string(c.line.begin(), c.line.end());
}

TEST(CommandLine, JoinedArgumentsSplitBack) {
  // The rows mix blanks, quotes, empty arguments and trailing backslashes. In a quoted argument an
  // undoubled trailing backslash would escape the closing quote and run into the next argument.
  const std::vector<std::vector<std::u16string>> cases = {
      {u"prog"},
      {u"prog", u"a", u"b"},
      {u"C:\\Program Files\\p.exe", u"with space", u""},
      {u"p", u"say \"hi\"", u"tab\there", u"\\", u"trail\\", u"trail\\\\", u"\\\"", u"a\\\\b", u"\"\""},
      {u"p", u"C:\\dir\\", u"C:\\dir with space\\"},
  };
  for (const auto& args : cases) EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
}

TEST(CommandLine, JoinQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(JoinCommandLine({u"prog", u"a\\b", u"c d", u"", u"x\"y"}), u"prog a\\b \"c d\" \"\" \"x\\\"y\"");
  // The backslash before the blank stays single; the last one is doubled because the closing quote
  // follows it.
  EXPECT_EQ(JoinCommandLine({u"my prog", u"tail\\ dir\\"}), u"\"my prog\" \"tail\\ dir\\\\\"");
}

}  // namespace

namespace {

TEST(CommandLine, ToArgvGivesOneFreeableBlock) {
  int n = -1;
  LPWSTR* argv = CommandLineToArgvW(u"prog \"a b\" c\\\"d", &n);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::u16string(argv[1]), u"a b");
  EXPECT_EQ(std::u16string(argv[2]), u"c\"d");
  EXPECT_EQ(argv[3], nullptr);
  // One call frees the array together with its strings; null means success.
  EXPECT_EQ(LocalFree(argv), nullptr);
  argv = CommandLineToArgvW(u"", &n);
  ASSERT_NE(argv, nullptr);
  // An empty line gives one entry here, while SplitCommandLine gives none.
  EXPECT_EQ(n, 1);
  LocalFree(argv);
  EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
}

}  // namespace
