// The link manager: its command line, its sections in linkman.INI, and what
// each link type starts (through the recording stand-in) or asks of help.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nt/file.h>
#include <nt/profile.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>

#include "link_command.h"
#include "util_testing.h"

namespace {

using linkman::LinkRequest;
using linkman::ParseLinkCommand;

struct ParseCase {
  const char16_t* line;
  bool launches;
  char16_t letter;
  const char16_t* contextText;
  int contextNumber;
  int modelCode;
  bool lastModel;
};

TEST(LinkCommand, ParseTable) {
  const ParseCase cases[] = {
      {u"D50 20 LPT1:", true, u'D', u"50", 50, 20, false},
      {u"d50 20", true, u'D', u"50", 50, 20, false},       // upper-cased copy
      {u"P51 /", true, u'P', u"51", 51, 0, true},
      {u"X 25", true, u'X', u"", 0, 25, false},            // blank right after the letter
      {u"H 14 extra tokens", true, u'H', u"", 0, 14, false},
      {u"D50", false, 0, nullptr, 0, 0, false},             // no second token
      {u"D50 18", false, 0, nullptr, 0, 0, false},          // model outside the table
      {u"D50 ", false, 0, nullptr, 0, 0, false},            // empty second token: model 0
      {u"A50 20", false, 0, nullptr, 0, 0, false},          // letter outside the set
      {u"", false, 0, nullptr, 0, 0, false},
      {u" D50 20", false, 0, nullptr, 0, 0, false},         // empty first token
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.line));
    std::optional<LinkRequest> r = ParseLinkCommand(c.line);
    ASSERT_EQ(r.has_value(), c.launches);
    if (!r) continue;
    EXPECT_EQ(r->letter, c.letter);
    EXPECT_EQ(r->contextText, c.contextText);
    EXPECT_EQ(r->contextNumber, c.contextNumber);
    EXPECT_EQ(r->modelCode, c.modelCode);
    EXPECT_EQ(r->lastModel, c.lastModel);
  }
}

TEST(LinkCommand, ModelTable) {
  const int inTable[] = {14, 15, 16, 17, 19, 20, 21, 22, 25};
  for (int code : inTable) {
    ASSERT_NE(linkman::ModelSection(code), nullptr) << code;
    EXPECT_EQ(std::u16string(linkman::ModelSection(code)), u"P" + plat::ToUtf16(std::to_string(code)) + u"Links");
  }
  for (int code : {0, 13, 18, 23, 24, 26, -14}) EXPECT_EQ(linkman::ModelSection(code), nullptr) << code;
}

class LinkmanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"C:\\WINNT", nullptr);
    CreateDirectoryW(u"C:\\WINNT\\system32", nullptr);
  }
  static void Set(const char16_t* section, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, kIni));
  }
  static std::u16string Get(const char16_t* section, const char16_t* key) {
    WCHAR buffer[256] = {};
    GetPrivateProfileStringW(section, key, u"<none>", buffer, 256, kIni);
    return buffer;
  }
  static std::string IniText() {
    std::string host;
    plat::path::ToHost(kIni, &host);
    std::ifstream f(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static constexpr const char16_t* kIni = u"C:\\WINNT\\system32\\linkman.INI";
  plat::testing::TempRoot root_;
};

struct StartCase {
  const char* name;
  const char16_t* type;
  const char16_t* file;
  std::vector<std::string> args;
  const char* started;
};

// The three started types, each against the stand-in: the show value is 1,
// quintor passes the command line on as received, helpexe builds the help
// program's line.
TEST_F(LinkmanTest, StartedLinkTypes) {
  ASSERT_TRUE(utiltest::PlaceRecorder(u"C:\\winhelp.exe"));
  const StartCase cases[] = {
      {"simple", u"simple", u"startrec.exe -a b", {"d50", "20", "LPT1:"}, "startrec.exe -a b"},
      {"quintor", u"quintor", u"startrec.exe", {"d50", "20", "LPT1:"}, "startrec.exe d50 20 LPT1:"},
      {"helpexe", u"helpexe", u"C:\\help\\brv.hlp", {"d50", "20"}, "winhelp -n 50 C:\\help\\brv.hlp"},
  };
  size_t expected = 0;
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Set(u"P20Links", u"Dlinktype", c.type);
    Set(u"P20Links", u"Dfilename", c.file);
    EXPECT_EQ(utiltest::RunProgram("linkman", c.args), 0);
    std::vector<utiltest::Start> starts = utiltest::WaitForStarts(++expected);
    ASSERT_EQ(starts.size(), expected);
    EXPECT_EQ(starts.back().commandLine, c.started);
    EXPECT_EQ(starts.back().show, 1);
  }
  EXPECT_TRUE(utiltest::Boxes().empty());
}

// A winhelp link asks help for the context and never shows the failure
// text, even for a help file that does not exist.
TEST_F(LinkmanTest, WinHelpLinkAsksHelpSilently) {
  Set(u"P21Links", u"Hlinktype", u"winhelp");
  Set(u"P21Links", u"Hfilename", u"C:\\WINNT\\help\\missing.hlp");
  EXPECT_EQ(utiltest::RunProgram("linkman", {"h77", "21"}), 0);
  std::vector<plat::ui::HookCall> calls = plat::ui::RecordedHooks();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "WinHelpW");
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{u"C:\\WINNT\\help\\missing.hlp", u"1", u"77"}));
  EXPECT_TRUE(utiltest::Boxes().empty());
  EXPECT_TRUE(utiltest::Starts().empty());
}

// A start that fails shows linkres's text 1042 in an OK box without
// caption; a missing entry is an empty command line and fails the same way.
TEST_F(LinkmanTest, FailedStartShowsTheLinkresText) {
  Set(u"P14Links", u"Rlinktype", u"simple");
  Set(u"P14Links", u"Rfilename", u"C:\\nowhere\\tool.exe");
  Set(u"P14Links", u"Tlinktype", u"quintor");
  EXPECT_EQ(utiltest::RunProgram("linkman", {"R1", "14"}), 0);
  EXPECT_EQ(utiltest::RunProgram("linkman", {"T2", "14"}), 0);
  std::vector<utiltest::Box> boxes = utiltest::Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const utiltest::Box& b : boxes) {
    EXPECT_EQ(b.caption, "");
    EXPECT_EQ(b.text, "The requested help or program could not be opened. Please check that it is installed.");
    EXPECT_EQ(b.type, 0u);  // MB_OK
  }
}

// Without linkres the failure passes silently; an unknown link type
// (compared case-sensitively) does nothing at all.
TEST_F(LinkmanTest, NothingShownWithoutLinkresOrForUnknownTypes) {
  Set(u"P14Links", u"Vlinktype", u"Simple");
  Set(u"P14Links", u"Vfilename", u"startrec.exe");
  EXPECT_EQ(utiltest::RunProgram("linkman", {"V", "14"}), 0);
  const std::string empty = root_.path() + "/nomodules";
  ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
  ASSERT_TRUE(plat::machine::Set("ModuleDir", empty));
  Set(u"P14Links", u"Vlinktype", u"simple");
  EXPECT_EQ(utiltest::RunProgram("linkman", {"V", "14"}), 0);
  EXPECT_TRUE(utiltest::Boxes().empty());
  EXPECT_TRUE(utiltest::Starts().empty());
}

// The section of a model is remembered in "Defaults"; "/" uses it and
// writes nothing; a fresh file reads P14Links without writing it.
TEST_F(LinkmanTest, LastModelSection) {
  Set(u"P14Links", u"Dlinktype", u"simple");
  Set(u"P14Links", u"Dfilename", u"startrec.exe fourteen");
  Set(u"P21Links", u"Dlinktype", u"simple");
  Set(u"P21Links", u"Dfilename", u"startrec.exe twentyone");

  EXPECT_EQ(utiltest::RunProgram("linkman", {"D50", "/"}), 0);
  ASSERT_EQ(utiltest::WaitForStarts(1).size(), 1u);
  EXPECT_EQ(utiltest::Starts()[0].commandLine, "startrec.exe fourteen");
  EXPECT_EQ(Get(u"Defaults", u"PrinterSection"), u"<none>");

  EXPECT_EQ(utiltest::RunProgram("linkman", {"D50", "21"}), 0);
  EXPECT_EQ(Get(u"Defaults", u"PrinterSection"), u"P21Links");
  const std::string before = IniText();
  EXPECT_EQ(utiltest::RunProgram("linkman", {"D50", "/"}), 0);
  std::vector<utiltest::Start> starts = utiltest::WaitForStarts(3);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[2].commandLine, "startrec.exe twentyone");
  EXPECT_EQ(IniText(), before);
}

// Lines that launch nothing leave no trace: no start, no box, no file.
TEST_F(LinkmanTest, BadCommandLinesEndSilently) {
  Set(u"P20Links", u"Dlinktype", u"simple");
  Set(u"P20Links", u"Dfilename", u"startrec.exe");
  const std::string before = IniText();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"D50"}, {"D50", "18"}, {"Q50", "20"}}) {
    EXPECT_EQ(utiltest::RunProgram("linkman", args), 0);
  }
  EXPECT_TRUE(utiltest::Starts().empty());
  EXPECT_TRUE(utiltest::Boxes().empty());
  EXPECT_EQ(IniText(), before);
}

// The authored linkman.INI has a section for every model of the table,
// with a type and a target for each component letter.
TEST(LinkmanData, AuthoredIniCoversTheModelTable) {
  plat::testing::TempRoot root;
  const std::string source = std::string(BREVANT_DATA_DIR) + "/linkman.INI";
  std::string host;
  ASSERT_EQ(plat::path::ToHost(u"C:\\linkman.INI", &host), 0u);
  std::ifstream in(source, std::ios::binary);
  std::ofstream(host, std::ios::binary) << in.rdbuf();
  for (int code : {14, 15, 16, 17, 19, 20, 21, 22, 25}) {
    const char16_t* section = linkman::ModelSection(code);
    for (char16_t letter : std::u16string(u"DHPRTVX")) {
      WCHAR type[64] = {}, file[256] = {};
      GetPrivateProfileStringW(section, (std::u16string(1, letter) + u"linktype").c_str(), u"", type, 64,
                               u"C:\\linkman.INI");
      GetPrivateProfileStringW(section, (std::u16string(1, letter) + u"filename").c_str(), u"", file, 256,
                               u"C:\\linkman.INI");
      EXPECT_NE(linkman::ParseLinkType(type), linkman::LinkType::None) << code << char(letter);
      EXPECT_NE(file[0], 0) << code << char(letter);
    }
  }
}

}  // namespace
