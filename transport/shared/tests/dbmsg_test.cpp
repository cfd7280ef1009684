/*
 * Exercises the debug log from its settings to the bytes it writes. A test stores keys in
 * PRNSHARE.INI, calls DBMSG_INIT to load them into the process-wide levels and file names, logs
 * something and reads the file back from the host side. The order matters, because a changed
 * setting has no effect until the next DBMSG_INIT. Log files are appended to, so later checks skip
 * the length already read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nt/kernel.h>
#include <plat/root.h>
#include <plat/text.h>
#include <transport/dbmsg.h>

namespace {

// A file that does not exist reads as an empty string, which the missing-folder test relies on.
std::string Slurp(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void Setting(const char* key, const char* value) {
  const std::u16string k = plat::ToUtf16(key);
  const std::u16string v = value ? plat::ToUtf16(value) : std::u16string();
  // A null value deletes the key, whereas an empty string would keep it with no content.
  ASSERT_TRUE(WritePrivateProfileStringW(u"DebugMsg", k.c_str(), value ? v.c_str() : nullptr, u"PRNSHARE.INI"));
}

// Matches text against a shape: 'X' an upper-case hexadecimal digit, '9' a
// digit or a blank, anything else itself.
bool Shaped(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = shape[i] == 'X'   ? ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
                    : shape[i] == '9' ? ((c >= '0' && c <= '9') || c == ' ')
                                      : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

std::string LogHost() { return plat::root::Path() + "/drive_c/trace.log"; }

TEST(DebugLevel, TokensAddUp) {
  struct Case {
    const char* text;
    uint16_t sum;
  } cases[] = {{"1,2 4", 7},   {"1+2+64", 67}, {"0x40", 0},    {"", 0},       {"  8  ", 8},
               {"3abc,4", 7},  {"65535 1", 0}, {"x1,2", 2},    {"+,+", 0},    {"100000", 34464}};
  // Tokens count their leading decimal digits, so 0x40 gives 0 and 3abc gives 3. Sums and tokens
  // wrap at 16 bits: 65535 + 1 is 0 and 100000 - 65536 is 34464.
  for (const Case& c : cases) EXPECT_EQ(DbgLevelSum(c.text), c.sum) << c.text;
  EXPECT_EQ(fstrtou("123x"), 123);
  EXPECT_EQ(fstrtou("70000"), 4464);
}

TEST(DebugLevel, EachModuleReadsItsOwnKey) {
  Setting("p1284mlc", "1,2 4");
  Setting("QZVCOM00", "16");
  Setting("LogDataLevel", "4+8");
  DBMSG_INIT("p1284mlc");
  EXPECT_EQ(wDbWin, 7);
  EXPECT_EQ(wDbLog, 12);
  DBMSG_INIT("pmlman");
  // No key was stored for this module, so its level is 0 and not the 7 left by the previous call.
  EXPECT_EQ(wDbWin, 0);
}

TEST(DebugMsg, PrefixAndModuleName) {
  Setting("QZVCOM00", "0x42 64 2");  // the hexadecimal token counts 0
  Setting("LogFile", "C:\\trace.log");
  DBMSG_INIT("QZVCOM00");
  EXPECT_EQ(wDbWin, 0x42);
  DebugMsg("port %ws: %u\r\n", u"LPT1", 7u);
  const std::string log = Slurp(LogHost());
  EXPECT_TRUE(Shaped(log, "XXXXXXXX/XXXXXXXX  99999.999  QZVCOM00: port LPT1: 7\r\n")) << log;
  // 128 drops the module name, and without 64 there are no ids or time either, so the text stands
  // alone.
  Setting("QZVCOM00", "128");
  DBMSG_INIT("QZVCOM00");
  DebugMsg("bare\r\n");
  EXPECT_EQ(Slurp(LogHost()).substr(log.size()), "bare\r\n");
}

TEST(DebugMsg, ALongMessageIsCutToTheBuffer) {
  Setting("QZVCOM00", "2");
  Setting("LogFile", "C:\\trace.log");
  DBMSG_INIT("QZVCOM00");
  const std::string text(2000, 'a');
  DebugMsg("%s", text.c_str());
  const std::string log = Slurp(LogHost());
  // The 512-byte buffer keeps one byte for the terminator: 10 characters of module name and 501 of
  // the message.
  EXPECT_EQ(log.size(), 511u);
  EXPECT_EQ(log.substr(0, 10), "QZVCOM00: ");
}

TEST(DebugMsg, ALogFileInAMissingFolderSwallowsEverything) {
  Setting("QZVCOM00", "2");
  Setting("LogFile", "C:\\no\\such\\trace.log");
  DBMSG_INIT("QZVCOM00");
  DebugMsg("lost\r\n");
  // Opening creates a missing file but not its folder. A configured file name alone turns the log
  // file on, so the message does not fall back to the debugger output.
  EXPECT_EQ(Slurp(plat::root::Path() + "/log/debug.log"), "");
  // Without a log file messages go to the debugger output.
  Setting("LogFile", nullptr);
  DBMSG_INIT("QZVCOM00");
  DebugMsg("seen\r\n");
  EXPECT_NE(Slurp(plat::root::Path() + "/log/debug.log").find("QZVCOM00: seen"), std::string::npos);
}

TEST(LogByteData, ThirtyTwoBytesAtMostAndABoundedLine) {
  Setting("LogDataFile", "C:\\data.log");
  DBMSG_INIT("QZVCOM00");
  uint8_t data[40];
  for (int i = 0; i < 40; ++i) data[i] = uint8_t(i);
  LogByteData("<READ", 0, data, 40);
  std::string line = Slurp(plat::root::Path() + "/drive_c/data.log");
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  const size_t colon = line.find(':');
  ASSERT_NE(colon, std::string::npos);
  // The tag is padded to 10 columns, the value to 8 and the count to 5; with two blanks that is 25
  // characters before the colon. The count shows the full 40 although 32 bytes are listed.
  EXPECT_EQ(line.substr(colon - 25, 26), "<READ             0    40:");
  EXPECT_EQ(line.substr(colon + 1, 12), " 00 01 02 03");
  EXPECT_EQ(line.substr(line.size() - 5), " 1F\r\n");
  EXPECT_TRUE(Shaped(line.substr(0, 29), "XXXXXXXX/XXXXXXXX  99999.999 ")) << line;
  // A long tag leaves less room: the byte list stops once the line passes 146.
  const std::string tag(100, 'T');
  LogByteData(tag.c_str(), 0x1234, data, 40);
  std::string all = Slurp(plat::root::Path() + "/drive_c/data.log");
  std::string second = all.substr(line.size());
  EXPECT_EQ(second.substr(second.size() - 2), "\r\n");
  // Without the 19 characters of ids the line is 126 long before the bytes. Each byte adds 3 and
  // the limit is tested beforehand, so seven bytes bring it to 147, at most 3 past the limit.
  EXPECT_GT(second.size() - 2 - 19, 146u);
  EXPECT_LE(second.size() - 2 - 19, 149u);
  // Requests carry no data.
  LogByteData(">READ", 40, nullptr, 0);
  all = Slurp(plat::root::Path() + "/drive_c/data.log");
  EXPECT_EQ(all.substr(all.size() - 3), ":\r\n");
}

}  // namespace
