// BVCP.CFG: its four bytes, decoded independently, and the symbols it needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <plat/root.h>

#include "bvcpconfig.h"
#include "routine_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each test starts with BVCPPATH stored on top of what RoutineTest sets up. A test that needs
// another folder stores it again with true as the last argument; one that needs it undefined has
// to rebuild the symbol table.
class BvcpFile : public RoutineTest {
 protected:
  void SetUp() override {
    RoutineTest::SetUp();
    ASSERT_TRUE(StoreSymbol(u"BVCPPATH", u"C:\\setup\\", u"string", false));
  }
  static std::string Host() {
    std::string host;
    // ToHost returns 0 when the mapping works. A failure is recorded as an expectation, and the
    // string is returned all the same.
    EXPECT_EQ(plat::path::ToHost(u"C:\\setup\\BVCP.CFG", &host), 0u);
    return host;
  }
  // The file as Python's struct reads it: "port model", or the failure.
  static std::string Decoded() {
    // The format <HH wants exactly four bytes. With another length Python raises, and 2>&1 puts
    // the start of its traceback into the result, so the comparison fails with a visible reason.
    const std::string cmd = "/usr/bin/python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                            "print(len(d), *struct.unpack('<HH', d))\" '" + Host() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "no python";
    char line[256] = {};
    std::string out = fgets(line, sizeof(line), p) ? line : "";
    pclose(p);
    return out;
  }
};

TEST_F(BvcpFile, PortWordAndModelAreTwoLittleEndianWords) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  // The port word is the last character as a digit, minus 1, kept to 16 bits: LPT0 gives 0 - 1 =
  // -1, which reads back as 65535.
  struct Case {
    const char16_t* port;
    const char16_t* model;
    const char* decoded;
  } cases[] = {
      {u"LPT1", u"7", "4 0 7\n"},
      {u"LPT2", u"7", "4 1 7\n"},
      {u"LPT9", u"65535", "4 8 65535\n"},
      {u"LPTX", u"7", "4 65534 7\n"},    // not a digit: -1, minus 1
      {u"", u"7", "4 65534 7\n"},        // an empty port has no last character
      {u"LPT1", u"65537", "4 0 1\n"},    // only the low 16 bits of the model
      {u"LPT0", u"300", "4 65535 300\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(StoreSymbol(u"PORTNC", c.port, u"string", true));
    ASSERT_TRUE(StoreSymbol(u"BVCP_PNUM", c.model, u"number", true));
    // Stops the test on a failure, since Decoded would otherwise read the file left by the
    // previous case.
    ASSERT_EQ(InstAction_CreateBvcpCfg(), 1) << Narrow(c.port);
    EXPECT_EQ(Decoded(), c.decoded) << Narrow(c.port) << " " << Narrow(c.model);
  }
  const std::string log = Log();
  // The log shows the signed number, -2, where the file holds 65534.
  EXPECT_THAT(log, HasSubstr("bvcpPort = -2\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Expansion stopped")));  // an empty PORTNC is an ordinary value
}

TEST_F(BvcpFile, AnExistingFileIsReplaced) {
  WriteFile(u"C:\\setup\\BVCP.CFG", "a much longer old file");
  ASSERT_TRUE(StoreSymbol(u"PORTNC", u"LPT3", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"BVCP_PNUM", u"258", u"number", false));
  ASSERT_EQ(InstAction_CreateBvcpCfg(), 1);
  // The length is given because the literal holds a zero byte and would otherwise end after its
  // first character. LPT3 gives 2, stored as 02 00; 258 is 0x0102, stored low byte first as 02 01.
  EXPECT_EQ(ReadFile(u"C:\\setup\\BVCP.CFG"), std::string("\x02\x00\x02\x01", 4));
}

TEST_F(BvcpFile, AMissingSymbolMakesNoFile) {
  struct Case {
    bool path, model, port;
    const char* logged;
  } cases[] = {
      {false, true, true, "\r\nCould not resolve BVCPPATH symbol\r\n"},
      {true, false, true, "\r\nCould not resolve BVCP_PNUM symbol\r\n"},
      {true, true, false, "\r\nCould not resolve PORTNC symbol\r\n"},
  };
  for (const Case& c : cases) {
    DeleteSymbolTable();
    // The base SetUp is called by name because this fixture's own would store BVCPPATH again. LOG
    // is stored anew since the deleted table took its symbols with it.
    EngineTest::SetUp();
    ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
    if (c.path) {
      ASSERT_TRUE(StoreSymbol(u"BVCPPATH", u"C:\\setup\\", u"string", false));
    }
    if (c.model) {
      ASSERT_TRUE(StoreSymbol(u"BVCP_PNUM", u"7", u"number", false));
    }
    if (c.port) {
      ASSERT_TRUE(StoreSymbol(u"PORTNC", u"LPT1", u"string", false));
    }
    EXPECT_EQ(InstAction_CreateBvcpCfg(), 0);
    EXPECT_FALSE(std::filesystem::exists(Host()));
    EXPECT_THAT(Log(), HasSubstr(c.logged));
  }
}

TEST_F(BvcpFile, AFolderThatCannotHoldTheFileFailsWithALogLine) {
  ASSERT_TRUE(StoreSymbol(u"BVCPPATH", u"C:\\missing\\", u"string", true));
  ASSERT_TRUE(StoreSymbol(u"PORTNC", u"LPT1", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"BVCP_PNUM", u"7", u"number", false));
  EXPECT_EQ(InstAction_CreateBvcpCfg(), 0);
  EXPECT_THAT(Log(), HasSubstr("Could not create C:\\missing\\BVCP.CFG file\r\n"));
}

TEST(BvcpPort, LastCharacterAsADigitMinusOne) {
  EXPECT_EQ(BvcpPortNumber(u"LPT1"), 0);
  EXPECT_EQ(BvcpPortNumber(u"COM4"), 3);
  EXPECT_EQ(BvcpPortNumber(u"LPT"), 0xFFFE);
  EXPECT_EQ(BvcpPortNumber(u""), 0xFFFE);
}

}  // namespace
