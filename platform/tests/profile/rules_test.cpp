// The documented rules of the profile calls: reading, defaults, cutting,
// lists, deleting, numbers, sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <nt/profile.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

// Pins down the rules of the profile calls on small files in the Windows directory. A test lays a
// file down with Spit or builds it through the write calls, then checks three things: the returned
// count, the characters in the buffer, and the file's bytes through Slurp. Many run a table of
// cases through one call, with buffer sizes chosen around the point where the result stops
// fitting. The narrow calls are tested last, against text written through the wide ones.
std::string WinDir() { return plat::root::Path() + "/drive_c/WINNT"; }

// Replaces the whole file without going through the profile calls; binary mode leaves the line
// ends as written.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Returns the raw bytes, or an empty string when the file can't be opened.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The buffer's first n characters, NULs included.
std::u16string Chars(const WCHAR* buf, size_t n) { return std::u16string(buf, n); }

// Nearly each line stands for one reading rule. "half" has an opening quote without a partner,
// "Key2" a second '=', and the last header has blanks both outside and inside its brackets.
const char kSample[] =
    "[Sec]\n"
    "plain=value\n"
    "spaced =   two words   \n"
    "quoted=\"  inner  \"\n"
    "single='x'\n"
    "half=\"x\n"
    "empty=\n"
    "Key2=a=b\n"
    ";comment=hidden\n"
    "=emptykey\n"
    "  [  Other ]  \n"
    "k=other\n";

TEST(ProfileRead, ValuesDefaultsAndNames) {
  Spit(WinDir() + "/sample.ini", kSample);
  // `want` gives both the text and the count, since the count leaves out the closing NUL: "two
  // words" gives 9. A null `def` acts as an empty default.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    const char16_t* want;
  } cases[] = {
      {u"Sec", u"plain", u"d", u"value"},
      {u"sEC", u"PLAIN", u"d", u"value"},       // names are case-insensitive
      {u"Sec", u"spaced", u"d", u"two words"},  // blanks around go
      {u"Sec", u"quoted", u"d", u"  inner  "},  // one pair of quotes goes
      {u"Sec", u"single", u"d", u"x"},
      {u"Sec", u"half", u"d", u"\"x"},
      {u"Sec", u"empty", u"d", u""},  // present and empty: not the default
      {u"Sec", u"Key2", u"d", u"a=b"},
      {u"Sec", u";comment", u"d", u"d"},          // comments hold no keys
      {u"Sec", u"", u"d", u"emptykey"},           // the empty key is a key
      {u"Other", u"k", u"d", u"other"},           // blanks around a section name go
      {u"Sec", u"missing", u"def  \t ", u"def"},  // the default loses trailing blanks
      {u"Sec", u"missing", nullptr, u""},
      {u"Nowhere", u"plain", u"  d", u"  d"},
  };
  // Only the default's trailing blanks are cut, so "  d" keeps its leading ones, while a value
  // from the file loses both.
  for (auto& c : cases) {
    WCHAR buf[64];
    DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf, 64, u"sample.ini");
    EXPECT_EQ(std::u16string(buf), c.want) << plat::ToUtf8(c.key);
    EXPECT_EQ(n, std::u16string_view(c.want).size()) << plat::ToUtf8(c.key);
  }
  WCHAR buf[8] = u"keep";
  // With size 0 there is no room even for a NUL, so the buffer must stay untouched.
  EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"plain", u"", buf, 0, u"sample.ini"), 0u);
  EXPECT_EQ(std::u16string(buf), u"keep");
  // A null buffer gives 0 whatever size is claimed.
  EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"plain", u"", nullptr, 8, u"sample.ini"), 0u);
}

TEST(ProfileRead, MissingFileGivesTheDefault) {
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"dflt", buf, 16, u"absent.ini"), 4u);
  EXPECT_EQ(std::u16string(buf), u"dflt");
  // The default comes back as usual; the last error is what tells a missing file from a missing
  // key.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Exists(WinDir() + "/absent.ini"));
}

TEST(ProfileRead, ACutValueReturnsSizeMinusOne) {
  Spit(WinDir() + "/cut.ini", "[S]\nk=abcdef\n");
  // The size counts the closing NUL, so six letters need 7. With 4, three letters and a NUL fit
  // and 3 returns. A result of size minus one doesn't prove a cut: the exact fit 7 returns 6 as
  // well.
  struct Case {
    DWORD size;
    DWORD ret;
    const char16_t* got;
  } cases[] = {{7, 6, u"abcdef"}, {6, 5, u"abcde"}, {4, 3, u"abc"}, {2, 1, u"a"}, {1, 0, u""}};
  for (auto& c : cases) {
    WCHAR buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, c.size, u"cut.ini"), c.ret) << c.size;
    EXPECT_EQ(std::u16string(buf), c.got) << c.size;
  }
  // The default is cut the same way.
  WCHAR buf[4];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"none", u"default", buf, 4, u"cut.ini"), 3u);
  EXPECT_EQ(std::u16string(buf), u"def");
}

TEST(ProfileRead, NameListsEndInADoubleNulAndCutAtSizeMinusTwo) {
  // [A] and [a] are one section in two places, and BB repeats bb in other case.
  Spit(WinDir() + "/list.ini", "[A]\na=1\nbb=2\nBB=dup\nccc=3\n\n[b]\n[a]\nx=4\n");
  // Keys of the section (both occurrences of it, each name once).
  struct Case {
    // The names with their NULs take 2 + 3 + 4 + 2 = 11 characters and the list's end one more, so
    // 12 is the least size that fits. At 11 the list is cut to 11 - 2 = 9 characters, which
    // happens to end after "ccc"; at 9 it is cut to 7, inside that name. `got` includes both
    // closing NULs.
    DWORD size;
    DWORD ret;
    std::u16string got;
  } cases[] = {
      {16, 11, std::u16string(u"a\0bb\0ccc\0x\0\0", 12)},
      {12, 11, std::u16string(u"a\0bb\0ccc\0x\0\0", 12)},
      {11, 9, std::u16string(u"a\0bb\0ccc\0\0\0", 11)},
      {9, 7, std::u16string(u"a\0bb\0cc\0\0", 9)},
      {3, 1, std::u16string(u"a\0\0", 3)},
      {2, 0, std::u16string(u"\0\0", 2)},
  };
  for (auto& c : cases) {
    WCHAR buf[16];
    // The '#' filling proves that the NULs checked below were written by the call.
    std::fill(buf, buf + 16, u'#');
    EXPECT_EQ(GetPrivateProfileStringW(u"a", nullptr, u"ignored", buf, c.size, u"list.ini"), c.ret) << c.size;
    EXPECT_EQ(Chars(buf, c.got.size()), c.got) << c.size;
  }
  // Section names.
  WCHAR buf[16];
  // A null section asks for the section names, and key and default are ignored. [a] isn't listed
  // again, and the first spelling, "A", is given.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, u"ignored", u"ignored", buf, 16, u"list.ini"), 4u);
  EXPECT_EQ(Chars(buf, 5), std::u16string(u"A\0b\0\0", 5));
  // An empty list is two NULs.
  std::fill(buf, buf + 16, u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"b", nullptr, nullptr, buf, 16, u"list.ini"), 0u);
  EXPECT_EQ(Chars(buf, 2), std::u16string(u"\0\0", 2));
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 16, u"absent.ini"), 0u);
  EXPECT_EQ(Chars(buf, 2), std::u16string(u"\0\0", 2));
}

TEST(ProfileWrite, NullValueKeyOrEverythingDeleteOrFlush) {
  std::string file = WinDir() + "/del.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(u"One", u"a", u"1", u"del.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"One", u"b", u"2", u"del.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Two", u"c", u"3", u"del.ini"));
  // The blank line between the sections was put in when [Two] was added.
  EXPECT_EQ(Slurp(file), "[One]\na=1\nb=2\n\n[Two]\nc=3\n");

  // A null value deletes one key; the names match in any case.
  EXPECT_TRUE(WritePrivateProfileStringW(u"ONE", u"A", nullptr, u"del.ini"));
  EXPECT_EQ(Slurp(file), "[One]\nb=2\n\n[Two]\nc=3\n");
  // A null key deletes the section whatever the value says. Its trailing blank line goes too, so
  // [Two] starts the file.
  EXPECT_TRUE(WritePrivateProfileStringW(u"one", nullptr, u"ignored", u"del.ini"));
  EXPECT_EQ(Slurp(file), "[Two]\nc=3\n");
  // Deleting what is not there succeeds and changes nothing.
  EXPECT_TRUE(WritePrivateProfileStringW(u"Two", u"zz", nullptr, u"del.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Three", nullptr, nullptr, u"del.ini"));
  EXPECT_EQ(Slurp(file), "[Two]\nc=3\n");
  // All nulls flush, which has nothing to do.
  EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, u"del.ini"));
  // A key without a section is an error, unlike the all-null flush above.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", u"del.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A delete never makes a file.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", nullptr, u"never.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", nullptr, nullptr, u"never.ini"));
  EXPECT_FALSE(Exists(WinDir() + "/never.ini"));
}

TEST(ProfileWrite, ValuesAreKeptAsGivenAndReadBackTrimmed) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"  padded  ", u"v.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"q", u"\"quoted\"", u"v.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"", u"empty key", u"v.ini"));
  // Padding and quotes go to disk unchanged; trimming and taking off the quotes belong to reading.
  EXPECT_EQ(Slurp(WinDir() + "/v.ini"), "[S]\nk=  padded  \nq=\"quoted\"\n=empty key\n");
  WCHAR buf[32];
  GetPrivateProfileStringW(u"S", u"k", u"", buf, 32, u"v.ini");
  EXPECT_EQ(std::u16string(buf), u"padded");
  GetPrivateProfileStringW(u"S", u"q", u"", buf, 32, u"v.ini");
  EXPECT_EQ(std::u16string(buf), u"quoted");
  GetPrivateProfileStringW(u"S", u"", u"", buf, 32, u"v.ini");
  EXPECT_EQ(std::u16string(buf), u"empty key");
  // The empty key reads and deletes, but is left out of the key list (it
  // would end the list).
  EXPECT_EQ(GetPrivateProfileStringW(u"S", nullptr, u"", buf, 32, u"v.ini"), 4u);
  EXPECT_EQ(Chars(buf, 5), std::u16string(u"k\0q\0\0", 5));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"", nullptr, u"v.ini"));
  EXPECT_EQ(Slurp(WinDir() + "/v.ini"), "[S]\nk=  padded  \nq=\"quoted\"\n");
}

TEST(ProfileWrite, LineBreaksInAValueAreRefused) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"lb.ini"));
  // Written as it stands, this value would add a section and a key to the file.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"one\r\n[Evil]\nx=1", u"lb.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The line break is in the second entry, yet the first isn't written either: the check covers
  // the whole list before the file changes.
  EXPECT_FALSE(WritePrivateProfileSectionW(u"S", u"a=1\0b=2\n[x]\0", u"lb.ini"));
  EXPECT_EQ(Slurp(WinDir() + "/lb.ini"), "[S]\nk=v\n");
}

TEST(ProfileInt, LeadingNumbers) {
  Spit(WinDir() + "/int.ini",
       "[N]\ndec=42\nhex=0x1A\nHEX=0XfF\nlead=12abc\nword=abc\nempty=\nneg=-3\nquoted=\"7\"\nbig=4294967297\n");
  // The default is 99. "HEX" finds the earlier "hex" line, so it gives 26, not 255. Digits are
  // read up to the first other character (12abc gives 12); a word gives 0, while an empty value
  // gives the default. 4294967297 is 2^32 + 1 and wraps to 1.
  struct Case {
    const char16_t* key;
    UINT want;
  } cases[] = {{u"dec", 42},   {u"hex", 26},     {u"HEX", 26},       {u"lead", 12},  {u"word", 0},
               {u"empty", 99}, {u"missing", 99}, {u"neg", UINT(-3)}, {u"quoted", 7}, {u"big", 1}};
  for (auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 99, u"int.ini"), c.want) << plat::ToUtf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntA("N", "dec", 5, "int.ini"), 42u);
  // A null key names no value, so the default comes back.
  EXPECT_EQ(GetPrivateProfileIntW(u"N", nullptr, 5, u"int.ini"), 5u);
}

TEST(ProfileSection, ReadAndReplace) {
  std::string file = WinDir() + "/sec.ini";
  Spit(file, "[Keep]\nx=1\n\n[S]\n; about S\na = 1\nb=2\n\n[Keep2]\ny=2\n");
  WCHAR buf[64];
  // Entries come as "key=value" with the blanks around '=' gone and the comment left out: two
  // times four characters.
  EXPECT_EQ(GetPrivateProfileSectionW(u"s", buf, 64, u"sec.ini"), 8u);
  EXPECT_EQ(Chars(buf, 9), std::u16string(u"a=1\0b=2\0\0", 9));
  // Size 6 leaves 6 - 2 = 4 characters, just "a=1" and its NUL; the second entry is dropped and
  // two NULs close the list.
  EXPECT_EQ(GetPrivateProfileSectionW(u"s", buf, 6, u"sec.ini"), 4u);
  EXPECT_EQ(Chars(buf, 6), std::u16string(u"a=1\0\0\0", 6));
  EXPECT_EQ(GetPrivateProfileSectionW(u"none", buf, 64, u"sec.ini"), 0u);

  // The section's entries are replaced; its comment and the other sections stay.
  EXPECT_TRUE(WritePrivateProfileSectionW(u"S", u"c=3\0 d = 4 \0flag\0", u"sec.ini"));
  // Given entries are trimmed like lines of a file, and "flag" without '=' is written as "flag=".
  EXPECT_EQ(Slurp(file), "[Keep]\nx=1\n\n[S]\n; about S\nc=3\nd=4\nflag=\n\n[Keep2]\ny=2\n");
  EXPECT_TRUE(WritePrivateProfileSectionW(u"New", u"n=1\0", u"sec.ini"));
  EXPECT_EQ(Slurp(file), "[Keep]\nx=1\n\n[S]\n; about S\nc=3\nd=4\nflag=\n\n[Keep2]\ny=2\n\n[New]\nn=1\n");
  // A null list deletes the section with its header and comment, unlike a replacement, which keeps
  // them.
  EXPECT_TRUE(WritePrivateProfileSectionW(u"S", nullptr, u"sec.ini"));
  EXPECT_EQ(Slurp(file), "[Keep]\nx=1\n\n[Keep2]\ny=2\n\n[New]\nn=1\n");
}

TEST(ProfileNarrow, AnsiCodePageAtTheNarrowCalls) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00c4rger \u20ac", u"a.ini"));
  // Seven characters give seven bytes, as the code page has one byte for each: 0xC4 for the umlaut
  // and 0x80 for the euro sign, though UTF-8 needs two and three.
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, 16, "a.ini"), 7u);
  EXPECT_EQ(std::string(buf), "\xC4rger \x80");
  EXPECT_EQ(GetPrivateProfileStringA("S", "missing", "d  ", buf, 16, "a.ini"), 1u);
  EXPECT_EQ(std::string(buf), "d");
  // The size counts bytes here, including the NUL, so 4 leaves room for three.
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, 4, "a.ini"), 3u);
  EXPECT_EQ(std::string(buf), "\xC4rg");
  // Lists follow the wide rule: "k" and its NUL are counted, the second NUL isn't.
  EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", buf, 16, "a.ini"), 2u);
  EXPECT_EQ(std::string(buf, 3), std::string("k\0\0", 3));
}

}  // namespace
