/*
 * Checks both parsers on plain values, with no files or windows involved. The command line is
 * tested through a table of argument vectors that already include the program name, the font list
 * through one good text and several refused names.
 */
#include <gtest/gtest.h>

#include "arguments.h"

namespace {

TEST(GlyfinstArguments, ListAndWindowEachOnceOrTheLineIsRefused) {
  struct Row {
    std::vector<std::u16string> args;
    bool ok;
    uint32_t window;
  } rows[] = {
      {{u"glyfinst", u"/b", u"C:\\f\\a.lst", u"/h", u"4294967295"}, true, 0xFFFFFFFFu},
      {{u"glyfinst", u"/H", u"17", u"/B", u"a.lst"}, true, 17},
      {{u"glyfinst", u"/b", u"a.lst"}, false, 0},
      {{u"glyfinst", u"/b", u"a.lst", u"/h", u"0"}, false, 0},
      {{u"glyfinst", u"/b", u"a.lst", u"/h", u"4294967296"}, false, 0},
      {{u"glyfinst", u"/b", u"a.lst", u"/h", u"12x"}, false, 0},
      {{u"glyfinst", u"/b", u"a.lst", u"/h", u"1", u"/h", u"2"}, false, 0},
      {{u"glyfinst", u"/b", u"", u"/h", u"1"}, false, 0},
      {{u"glyfinst", u"/b", u"a.lst", u"/h"}, false, 0},
      {{u"glyfinst", u"/x", u"/b", u"a.lst", u"/h", u"1"}, false, 0},
  };
  // The window is compared only for accepted rows, since a refused line promises nothing about the
  // output. The failure message gives just the argument count.
  for (const Row& r : rows) {
    GlyfinstArguments a;
    EXPECT_EQ(ParseGlyfinstArguments(r.args, &a), r.ok) << r.args.size();
    if (r.ok) {
      EXPECT_EQ(HandleToUlong(a.window), r.window);
    }
  }
}

TEST(GlyfinstArguments, FontListNamesBareFilesOnly) {
  std::vector<std::u16string> fonts;
  // One text covers CRLF ends, an empty line, a line of blanks, trailing blank and tab, a two-byte
  // UTF-8 letter and a last line without a newline.
  EXPECT_TRUE(ParseFontList("serif.ttf\r\n\r\n  \nsans.ttf \t\ncaf\xc3\xa9.ttf", &fonts));
  EXPECT_EQ(fonts, (std::vector<std::u16string>{u"serif.ttf", u"sans.ttf", u"caf\u00e9.ttf"}));
  for (const char* bad : {"..\\evil.ttf", "C:x.ttf", "sub/a.ttf", ".."}) {
    std::vector<std::u16string> none;
    EXPECT_FALSE(ParseFontList(bad, &none)) << bad;
  }
}

}  // namespace
