// What profile files look like on disk: placement, kept layout, UTF-8, and
// names that would break the syntax, checked also with an independent
// parser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nt/profile.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

// Checks what the profile calls leave on disk and what they read back from files laid down by
// hand. Tests write through the calls and compare the raw bytes from Slurp, or put bytes down with
// Spit and read them with Get. Both sides meet under the test root's drive_c, where a bare file
// name lands in WinDir(). The name tests add a second reader, a Python script run by ConfigParser,
// so that the format isn't judged by our own parser alone.
std::string Drive() { return plat::root::Path() + "/drive_c"; }
std::string WinDir() { return Drive() + "/WINNT"; }

// Binary mode keeps "\r\n" and stray bytes as given. An existing file is replaced, and the stream
// closes on return, so the bytes are out before the next profile call.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison with the expected text.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Asks the host for exactly these letters, past the profile calls' own case matching; that is how
// a second file in other case would be found.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The default "<missing>" tells an absent key, section or file from a key that is there with an
// empty value. Values beyond 255 characters would come back cut.
std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* file) {
  WCHAR buf[256];
  GetPrivateProfileStringW(section, key, u"<missing>", buf, 256, file);
  return buf;
}

TEST(ProfileFiles, BareNamesLieInTheWindowsDirectoryAndPathsMatchAnyCase) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"bare", u"Bare.ini"));
  EXPECT_EQ(Slurp(WinDir() + "/Bare.ini"), "[S]\nk=bare\n");
  // The same file through a full path in other letter case: no second file.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k2", u"full", u"c:\\winnt\\BARE.INI"));
  EXPECT_EQ(Slurp(WinDir() + "/Bare.ini"), "[S]\nk=bare\nk2=full\n");
  EXPECT_FALSE(Exists(WinDir() + "/BARE.INI"));
  EXPECT_EQ(Get(u"S", u"k2", u"bare.ini"), u"full");
  // Other folders.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"temp", u"C:\\TEMP\\x.ini"));
  EXPECT_EQ(Slurp(Drive() + "/TEMP/x.ini"), "[S]\nk=temp\n");
  // A write creates a missing file but not a missing folder.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoSuchDir\\x.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // WIN.INI calls.
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"spooler", u"yes"));
  // These calls take no file name and go to WIN.INI in the Windows directory.
  EXPECT_EQ(Slurp(WinDir() + "/WIN.INI"), "[windows]\nspooler=yes\n");
  WCHAR buf[16];
  // The count leaves out the closing NUL: "yes" gives 3.
  EXPECT_EQ(GetProfileStringW(u"Windows", u"Spooler", u"no", buf, 16), 3u);
  EXPECT_EQ(std::u16string(buf), u"yes");
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"TransmissionRetryTimeout", u"45"));
  EXPECT_EQ(GetProfileIntW(u"windows", u"TransmissionRetryTimeout", 0), 45u);
  // A null file name also means WIN.INI.
  EXPECT_EQ(GetPrivateProfileIntW(u"windows", u"TransmissionRetryTimeout", 0, nullptr), 45u);
}

// More files than a process keeps parsed, read and written in turn.
TEST(ProfileFiles, ManyFilesInTurnKeepTheirOwnValues) {
  const int kFiles = 150;
  auto name = [](int i) { return plat::ToUtf16("many" + std::to_string(i) + ".ini"); };
  // Values differ across rounds and files as long as i stays below 1000: file 7 holds 7, then
  // 1007, then 2007.
  auto value = [](int round, int i) { return plat::ToUtf16(std::to_string(round * 1000 + i)); };
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < kFiles; ++i) {
      // By now the 149 other files have been used since this one was last touched, so the value
      // must survive being dropped from memory. In round 0 the file doesn't exist yet.
      ASSERT_EQ(Get(u"S", u"k", name(i).c_str()), round == 0 ? u"<missing>" : value(round - 1, i));
      ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", value(round, i).c_str(), name(i).c_str()));
      ASSERT_EQ(Get(u"S", u"k", name(i).c_str()), value(round, i));
    }
}

TEST(ProfileFiles, RewritesKeepCommentsOrderAndLineEnds) {
  std::string file = WinDir() + "/keep.ini";
  Spit(file,
       "; machine settings\r\n"
       "[First]\r\n"
       "Alpha = 1 ; not a comment\r\n"
       "odd line\r\n"
       "; about beta\r\n"
       "Beta=2\r\n"
       "\r\n"
       "[Second]\r\n"
       "Gamma=3");
  // The whole text after '=' is replaced, "; not a comment" included, and the blanks around '='
  // go.
  ASSERT_TRUE(WritePrivateProfileStringW(u"first", u"ALPHA", u"10", u"keep.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"First", u"Delta", u"4", u"keep.ini"));
  // A new section goes at the end: "Gamma=3" first gets the line end it lacked, then a blank line
  // parts the two. The added lines use "\r\n" like the rest of the file.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Third", u"Eps", u"5", u"keep.ini"));
  EXPECT_EQ(Slurp(file),
            "; machine settings\r\n"
            "[First]\r\n"
            "Alpha=10\r\n"  // the key keeps its spelling
            "odd line\r\n"
            "; about beta\r\n"
            "Beta=2\r\n"
            "Delta=4\r\n"  // a new key follows the section's last line
            "\r\n"
            "[Second]\r\n"
            "Gamma=3\r\n"
            "\r\n"
            "[Third]\r\n"
            "Eps=5\r\n");
  // A line without '=' is a key with an empty value, hence "" and not "<missing>".
  EXPECT_EQ(Get(u"First", u"odd line", u"keep.ini"), u"");
  // A value keeps what follows a ';': the store's own decoding handles it.
  Spit(file, "[S]\nk=3412;comment\n");
  EXPECT_EQ(Get(u"S", u"k", u"keep.ini"), u"3412;comment");
}

TEST(ProfileFiles, MalformedFilesReadWithoutHarmAndKeepTheirBytes) {
  const char raw[] = "\0\xff\xfe=\x01\n[unclosed\nkey only\n=\n\r\r\n[]\n[S]\nk=\xC3(\n";
  // The text starts with a NUL, so its length must be given; the minus one drops the literal's own
  // closing NUL.
  const std::string junk(raw, sizeof raw - 1);
  Spit(WinDir() + "/junk.ini", junk);
  WCHAR buf[64];
  DWORD n;
  // A header without its ']' still opens a section, named by the rest of the line.
  EXPECT_EQ(Get(u"unclosed", u"key only", u"junk.ini"), u"");
  // The line "=" holds the empty key with an empty value.
  EXPECT_EQ(Get(u"unclosed", u"", u"junk.ini"), u"");
  // 0xC3 starts a two-byte sequence that '(' can't finish, so it reads as U+FFFD and the '('
  // stays.
  EXPECT_EQ(Get(u"S", u"k", u"junk.ini"), u"\ufffd(");
  n = GetPrivateProfileStringW(u"unclosed", nullptr, nullptr, buf, 64, u"junk.ini");
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"key only\0", n));
  n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 64, u"junk.ini");
  // The expected list has no entry for "[]": an empty name would look like the list's end.
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"unclosed\0S\0", n));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"new", u"1", u"junk.ini"));
  // One line is added at the end of [S]; the undecodable bytes before it go back as they were, not
  // as U+FFFD.
  EXPECT_EQ(Slurp(WinDir() + "/junk.ini"), junk + "new=1\n");
}

TEST(ProfileFiles, Utf8OnDiskWithOrWithoutMark) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"Gr\u00fc\u00dfe", u"\u0416", u"\u00c4 \U0001F600", u"utf.ini"));
  // The literal is split before "e" because a hex escape takes in every hex digit that follows:
  // "\x9Fe" would be one escape.
  EXPECT_EQ(Slurp(WinDir() + "/utf.ini"),
            "[Gr\xC3\xBC\xC3\x9F"
            "e]\n\xD0\x96=\xC3\x84 \xF0\x9F\x98\x80\n");
  // Case is ignored beyond ASCII too, here for the u umlaut and the Cyrillic letter.
  EXPECT_EQ(Get(u"GR\u00dc\u00dfE", u"\u0436", u"utf.ini"), u"\u00c4 \U0001F600");
  // The mark must be skipped before the first line is parsed, or "[S]" would not start its line;
  // the rewrite below keeps it.
  Spit(WinDir() + "/bom.ini", "\xEF\xBB\xBF[S]\nk=v\n");
  EXPECT_EQ(Get(u"S", u"k", u"bom.ini"), u"v");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"w", u"bom.ini"));
  EXPECT_EQ(Slurp(WinDir() + "/bom.ini"), "\xEF\xBB\xBF[S]\nk=w\n");
}

TEST(ProfileNames, OnDiskFormOfNamesThatWouldBreakTheSyntax) {
  // `name` goes in as both section and key; `disk` is its expected form in both places. Characters
  // with a meaning in the syntax and blanks at the ends become %XX. A '%' is itself escaped just
  // where the text would otherwise read as one of these escapes: "%3D" becomes "%253D", while
  // "%41" stays.
  struct Case {
    const char16_t* name;
    const char* disk;
  } cases[] = {
      {u"plain name", "plain name"},
      {u"a=b", "a%3Db"},
      {u"[x]", "%5Bx%5D"},
      {u";c", "%3Bc"},
      {u"#p", "%23p"},
      {u" lead", "%20lead"},
      {u"trail ", "trail%20"},
      {u"tab\t", "tab%09"},
      {u"line\nbreak", "line%0Abreak"},
      {u"100%", "100%"},
      {u"%41", "%41"},    // no escape of ours: stays
      {u"%3D", "%253D"},  // would read as '=': escaped itself
      {u"%20x", "%2520x"},
      {u"%3", "%3"},
      {u"\\\\HOST\\Office,LPT1:", "\\\\HOST\\Office,LPT1:"},
  };
  for (auto& c : cases) {
    std::string file = WinDir() + "/enc.ini";
    // Without this the sections of earlier cases would pile up in the file and in the lists below.
    std::remove(file.c_str());
    ASSERT_TRUE(WritePrivateProfileStringW(c.name, c.name, u"v", u"enc.ini"));
    std::string want = "[";
    want.append(c.disk).append("]\n").append(c.disk).append("=v\n");
    EXPECT_EQ(Slurp(file), want) << c.disk;
    WCHAR buf[64];
    // The list holds one name and its NUL, so "a=b" gives n = 4, and it shows the decoded name,
    // not "a%3Db".
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 64, u"enc.ini");
    EXPECT_EQ(std::u16string(buf, n), std::u16string(c.name) + u'\0') << c.disk;
    n = GetPrivateProfileStringW(c.name, nullptr, nullptr, buf, 64, u"enc.ini");
    EXPECT_EQ(std::u16string(buf, n), std::u16string(c.name) + u'\0') << c.disk;
  }
  // Hand-written text reads as it stands.
  Spit(WinDir() + "/hand.ini", "[50%off]\n50%off %zz %3d=v\n");
  // "%zz" is no hex, and "%3d" in lower case isn't taken for the escape "%3D", so both stay part
  // of the key.
  EXPECT_EQ(Get(u"50%off", u"50%off %zz %3d", u"hand.ini"), u"v");
}

TEST(ProfileNames, NamesStayExactThroughTheCalls) {
  const char16_t* names[] = {u"Office=Printer [2]", u";LPT1:", u"#1 queue", u" x ", u"50%3D"};
  for (auto* n : names) {
    ASSERT_TRUE(WritePrivateProfileStringW(n, n, u"v", u"names.ini"));
    EXPECT_EQ(Get(n, n, u"names.ini"), u"v");
  }
  WCHAR buf[256];
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 256, u"names.ini");
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"Office=Printer [2]\0;LPT1:\0#1 queue\0 x \0"
                                                   u"50%3D\0",
                                                   n));
  // A null key deletes the whole section; the name is matched in its decoded form, and the
  // neighbours stay.
  EXPECT_TRUE(WritePrivateProfileStringW(u";LPT1:", nullptr, nullptr, u"names.ini"));
  EXPECT_EQ(Get(u";LPT1:", u";LPT1:", u"names.ini"), u"<missing>");
  EXPECT_EQ(Get(u"#1 queue", u"#1 queue", u"names.ini"), u"v");
}

// Reads a file with Python's configparser and prints it as sorted JSON.
std::string ConfigParser(const std::string& file) {
  std::string script = plat::root::Path() + "/read.py";
  // The options keep Python from changing what is compared: no '%' interpolation, '=' as the sole
  // delimiter so that "LPT1:,Printer" isn't split at its colon, and names in their own case.
  // Sorted keys make the output comparable as text.
  Spit(script,
       "import configparser, json, sys\n"
       "p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=False)\n"
       "p.optionxform = str\n"
       "with open(sys.argv[1], encoding='utf-8') as f:\n"
       "    p.read_file(f)\n"
       "print(json.dumps({s: dict(p.items(s, raw=True)) for s in p.sections()}, sort_keys=True))\n");
  std::string cmd = "/usr/bin/python3 '" + script + "' '" + file + "'";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return "popen failed";
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  // Reading runs to the end of the output first, then the exit status decides. The failure texts
  // can't equal the expected JSON, so a missing Python fails the test.
  int rc = ::pclose(f);
  return rc == 0 ? out : "python failed: " + out;
}

TEST(ProfileNames, AnIndependentParserReadsOurFiles) {
  struct Entry {
    const char16_t *section, *key, *value;
  } entries[] = {
      {u"Common", u"0Bidi", u"3412"},
      {u"LPT1,,,HOST,Office=Printer [2]", u"FriendlyName", u"\\\\HOST\\Office=Printer [2]"},
      {u"LPT1,,,HOST,Office=Printer [2]", u"Port=Name", u"LPT1:"},
      {u"[bracket]", u";semi", u"v;alue"},
      {u"#hash", u" spaced ", u" \u00c4 "},
      {u"MsuiWndHandles", u"LPT1:,Printer", u"01000000"},
  };
  for (auto& e : entries) ASSERT_TRUE(WritePrivateProfileStringW(e.section, e.key, e.value, u"parsed.ini"));
  // Our own reading gets the names back exactly.
  for (auto& e : entries) {
    std::u16string_view want = e.value;
    // Blanks around a value are stored but trimmed on reading; substr(1, 1) takes the one letter
    // between them.
    if (want == u" \u00c4 ") want = want.substr(1, 1);  // read back trimmed
    EXPECT_EQ(Get(e.section, e.key, u"parsed.ini"), want);
  }
  // Python knows nothing of the %XX escapes, so names show in their disk form. JSON doubles each
  // backslash and the C++ literal doubles it again, which makes eight for the two before HOST.
  EXPECT_EQ(ConfigParser(WinDir() + "/parsed.ini"),
            "{\"%23hash\": {\"%20spaced%20\": \"\\u00c4\"}, "
            "\"%5Bbracket%5D\": {\"%3Bsemi\": \"v;alue\"}, "
            "\"Common\": {\"0Bidi\": \"3412\"}, "
            "\"LPT1,,,HOST,Office%3DPrinter %5B2%5D\": "
            "{\"FriendlyName\": \"\\\\\\\\HOST\\\\Office=Printer [2]\", \"Port%3DName\": \"LPT1:\"}, "
            "\"MsuiWndHandles\": {\"LPT1:,Printer\": \"01000000\"}}\n");
}

}  // namespace
