/*
 * Writes the trace settings, runs a child process that opens LPT1, writes hello and closes, then
 * checks the two files it leaves: the data trace with one line per call, and the message log.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <plat/testing.h>

#include "vcomm_fixture.h"

namespace {

using namespace vcommtest;

// Lines end in CR LF and getline takes off the LF alone, so the expected texts end in a CR.
std::vector<std::string> Lines(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(f, line);) out.push_back(line);
  return out;
}

// The settings are read when the library starts in a process, so a child
// process shows them at work.
TEST(Trace, TrafficDumpsAndMessagesFollowTheSettings) {
  SimPort("LPT1");
  auto set = [](const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"DebugMsg", key, value, u"PRNSHARE.INI"));
  };
  set(u"QZVCOM00", u"4+16");
  set(u"LogFile", u"C:\\vcomm.log");
  set(u"LogDataLevel", u"4,8");
  set(u"LogDataFile", u"C:\\vcomm.dat");
  const std::string result = plat::root::Path() + "/result";
  plat::testing::Child child("vcomm_child", {"open", "LPT1", "1", "hello", result});
  EXPECT_EQ(child.Wait(), 0);
  const auto data = Lines(plat::root::Path() + "/drive_c/vcomm.dat");
  ASSERT_EQ(data.size(), 4u);
  const char* tags[] = {">OPEN", ">WRITE", "<WRITE", ">CLOSE"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(data[i].substr(29, std::string(tags[i]).size()), tags[i]) << data[i];
  EXPECT_NE(data[1].find("     5: 68 65 6C 6C 6F\r"), std::string::npos) << data[1];  // "hello"
  // The result line gives error 0 and 5 bytes written, with no dump, because the data already
  // stands in the request line.
  EXPECT_NE(data[2].find("       0     5:\r"), std::string::npos) << data[2];
  const auto log = Lines(plat::root::Path() + "/drive_c/vcomm.log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "QZVCOM00: >VCOMM_OpenCommW(): port=LPT1 mode=1\r");
  // The handle value differs between runs, so the comparison stops after 36 characters, just
  // before it.
  EXPECT_EQ(log[1].substr(0, 36), "QZVCOM00: <VCOMM_OpenCommW(): handle");
}

}  // namespace
