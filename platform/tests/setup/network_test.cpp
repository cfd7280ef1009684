// Network connections reach only this machine's printer shares.
#include <gtest/gtest.h>

#include <nt/network.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

namespace {

// Checks WNetAddConnection2W and WNetCancelConnection2W on a machine named PRINTHOST that shares
// Office and Lab. The fixture sets both values before each test, and the expected results rest on
// them. One test sends a table of paths, types and local names through Connect and compares error
// codes. The other follows a single connection from not connected to held to cancelled.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::machine::Set("PrintShares", "Office;Lab"));
    ASSERT_TRUE(plat::machine::Set("ComputerName", "PRINTHOST"));
  }
  plat::testing::TempRoot root_;
};

DWORD Connect(const char16_t* path, DWORD type = RESOURCETYPE_PRINT, const char16_t* local = nullptr) {
  // NETRESOURCEW takes mutable string pointers, so both texts are copied into strings that live
  // until the call returns.
  std::u16string remote(path), device(local ? local : u"");
  NETRESOURCEW r{};
  r.dwType = type;
  r.lpRemoteName = remote.data();
  // A null local name stays distinct from an empty one, which goes in as a pointer to a bare
  // terminator. The table expects both to connect.
  r.lpLocalName = local ? device.data() : nullptr;
  return WNetAddConnection2W(&r, nullptr, nullptr, 0);
}

TEST_F(NetworkTest, OnlyThisMachinesPrinterSharesConnect) {
  struct Row {
    const char16_t* path;
    DWORD type;
    const char16_t* local;
    DWORD result;
  } rows[] = {
      {u"\\\\localhost\\Office", RESOURCETYPE_PRINT, nullptr, NO_ERROR},
      {u"\\\\printhost\\lab", RESOURCETYPE_ANY, nullptr, NO_ERROR},
      {u"\\\\127.0.0.1\\LAB", RESOURCETYPE_PRINT, u"", NO_ERROR},
      {u"\\\\elsewhere\\Office", RESOURCETYPE_PRINT, nullptr, ERROR_BAD_NETPATH},
      {u"\\\\localhost\\Garage", RESOURCETYPE_PRINT, nullptr, ERROR_BAD_NET_NAME},
      {u"\\\\localhost\\Office\\deeper", RESOURCETYPE_PRINT, nullptr, ERROR_BAD_NET_NAME},
      {u"\\\\localhost\\", RESOURCETYPE_PRINT, nullptr, ERROR_BAD_NET_NAME},
      {u"\\\\localhost", RESOURCETYPE_PRINT, nullptr, ERROR_BAD_NETPATH},
      {u"localhost\\Office", RESOURCETYPE_PRINT, nullptr, ERROR_BAD_NETPATH},
      {u"\\\\localhost\\Office", RESOURCETYPE_DISK, nullptr, ERROR_BAD_DEV_TYPE},
      {u"\\\\localhost\\Office", RESOURCETYPE_PRINT, u"LPT2:", ERROR_BAD_DEVICE},
  };
  for (const Row& r : rows) EXPECT_EQ(Connect(r.path, r.type, r.local), r.result) << plat::ToUtf8(r.path);
  EXPECT_EQ(WNetAddConnection2W(nullptr, nullptr, nullptr, 0), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(NetworkTest, CancelEndsOnlyAHeldConnection) {
  EXPECT_EQ(WNetCancelConnection2W(u"\\\\printhost\\Office", 0, FALSE), DWORD(ERROR_NOT_CONNECTED));
  ASSERT_EQ(Connect(u"\\\\printhost\\Office"), DWORD(NO_ERROR));
  // The connection was made as printhost\Office, so this passes only if cancelling ignores case.
  EXPECT_EQ(WNetCancelConnection2W(u"\\\\PRINTHOST\\office", 0, FALSE), DWORD(NO_ERROR));
  EXPECT_EQ(WNetCancelConnection2W(u"\\\\printhost\\Office", 0, FALSE), DWORD(ERROR_NOT_CONNECTED));
}

}  // namespace
