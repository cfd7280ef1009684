// The files the stores write, read back by an independent INI parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <crossinstancestore.h>

#include "test_files.h"

namespace {

// The file as sorted JSON through Python's configparser, names %XX-decoded.
std::string ConfigParser(const std::string& file) {
  std::string script = plat::root::Path() + "/read.py";
  // With '=' as the sole delimiter a colon does not split a line, interpolation off leaves the %XX
  // codes alone, and optionxform = str keeps letter case. Names are decoded after parsing, so an
  // encoded '=' or ']' is not taken for syntax.
  cistest::Spit(script,
                "import configparser, json, sys, urllib.parse\n"
                "p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=False)\n"
                "p.optionxform = str\n"
                "with open(sys.argv[1], encoding='utf-8') as f:\n"
                "    p.read_file(f)\n"
                "u = urllib.parse.unquote\n"
                "print(json.dumps({u(s): {u(k): v for k, v in p.items(s, raw=True)} for s in p.sections()},"
                " sort_keys=True))\n");
  std::string cmd = "/usr/bin/python3 '" + script + "' '" + file + "'";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return "popen failed";
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  int rc = ::pclose(f);
  // A failed script returns text that no expected JSON equals, so the comparison fails and shows
  // the output.
  return rc == 0 ? out : "python failed: " + out;
}

TEST(StoreParser, AnIndependentParserReadsTheStoresFiles) {
  if (!cistest::Exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  CISErr e;
  CrossInstanceStore common(&e, u"Common", 0, CISTypeStatmon, u"");
  unsigned short bidi = 0x1234;
  ASSERT_EQ(common.StoreWord(u"Bidi", bidi), CISErrOK);
  CrossInstanceStore printer(&e, u"LPT1:", u"\\\\HOST\\Lab=1 [a];b", 2, CISTypeStatmon, u"");
  // Bytes are written low first: 0x00010203 is expected as 03020100, just as 0x1234 above becomes
  // 3412.
  ULONG handle = 0x00010203;
  ASSERT_EQ(printer.StoreDWord(u"Wnd;[x]=y", handle), CISErrOK);
  ASSERT_EQ(printer.StoreStr(u"Name", u"caf\u00e9 = [1]; #2"), CISErrOK);

  // The section name drops the port's colon, joins both parts with a comma and turns each
  // backslash into a comma, hence three commas before HOST. The digit before an entry is the
  // number given to the constructor.
  EXPECT_EQ(ConfigParser(cistest::WinDir() + "/statmon.INI"),
            "{\"Common\": {\"0Bidi\": \"3412\"}, "
            "\"LPT1,,,HOST,Lab=1 [a];b\": {\"2Name\": \"caf\\u00e9 = [1]; #2\", \"2Wnd;[x]=y\": \"03020100\"}}\n");
  // Each stored entry also has a line here, under "DefMap;" and its section, naming the file that
  // holds it.
  EXPECT_EQ(ConfigParser(cistest::WinDir() + "/STORECFG.INI"),
            "{\"DefMap;Common\": {\"0Bidi\": \"statmon.INI\"}, "
            "\"DefMap;LPT1,,,HOST,Lab=1 [a];b\": {\"2Name\": \"statmon.INI\", \"2Wnd;[x]=y\": \"statmon.INI\"}}\n");
}

}  // namespace
