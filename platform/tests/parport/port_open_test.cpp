/*
 * Checks how device names reach a configured port and who may hold it open. The tests write a
 * configuration, open the port by name and compare either the last error or the bytes that arrived
 * in the file behind it. Sharing belongs to the port and not to the name used, so a handle left
 * open under one name blocks a writer under another.
 */
#include <gtest/gtest.h>

#include <nt/kernel.h>
#include <nt/parport.h>

#include "ports.h"

namespace {

using porttest::Configure;
using porttest::FilePort;
using porttest::OpenPort;
using porttest::Put;
using porttest::Slurp;

TEST(PortOpen, NamesReachTheirPort) {
  const std::string lpt1 = FilePort("LPT1"), file = FilePort("FILE");
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Put(h, "to lpt1"));
  CloseHandle(h);
  h = OpenPort(u"\\\\.\\NONSPOOLED_FILE");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Put(h, "to file"));
  CloseHandle(h);
  // NONSPOOLED_LPT1 is the same port as LPT1.
  h = OpenPort(u"\\\\.\\nonspooled_lpt1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The file must end as "to lpt1+": a later open adds to what is there and does not empty it.
  EXPECT_TRUE(Put(h, "+"));
  CloseHandle(h);
  EXPECT_EQ(Slurp(lpt1), "to lpt1+");
  EXPECT_EQ(Slurp(file), "to file");
}

TEST(PortOpen, UnknownNamesFail) {
  FilePort("LPT1");
  // LPT1 alone is configured, so even a well-formed name such as LPT2 is not found. A bare prefix
  // with no port after it fails in the same way.
  for (const char16_t* name : {u"\\\\.\\LPT2", u"\\\\.\\LPT0", u"\\\\.\\LPTX", u"\\\\.\\NONSPOOLED_", u"\\\\.\\QZM1"}) {
    SetLastError(0);
    EXPECT_EQ(OpenPort(name), INVALID_HANDLE_VALUE) << plat::ToUtf8(name);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << plat::ToUtf8(name);
  }
}

// The registry value PORTLIFT is the switch for QZM1, and it is looked at when the port is opened.
TEST(PortOpen, QzmIsTheLptPortWhilePortLiftExists) {
  const std::string out = FilePort("LPT1");
  HKEY key = nullptr;
  const char16_t* path = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\QZ Mirrak Language Monitor";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The key exists by now but the value does not, and the key alone is not enough.
  EXPECT_EQ(OpenPort(u"\\\\.\\QZM1"), INVALID_HANDLE_VALUE);
  const DWORD on = 1;
  ASSERT_EQ(RegSetValueExW(key, u"PORTLIFT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4), ERROR_SUCCESS);
  HANDLE h = OpenPort(u"\\\\.\\QZM1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A sharing violation, where a second port would have opened, shows that QZM1 holds LPT1 itself.
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Put(h, "ecp"));
  CloseHandle(h);
  RegDeleteValueW(key, u"PORTLIFT");
  RegCloseKey(key);
  // With the value deleted the name stops working again, with no restart.
  EXPECT_EQ(OpenPort(u"\\\\.\\QZM1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Slurp(out), "ecp");
}

TEST(PortOpen, ReadSharingOnlyRefusesASecondWriter) {
  FilePort("LPT1");
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // A reader that shares writing fits the first open's sharing.
  HANDLE r = CreateFileW(u"\\\\.\\LPT1", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // Seeded with 7: a write refused for want of write access must still set the count to 0.
  DWORD n = 7;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  CloseHandle(r);
  // A duplicate is the same open, not a second one.
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  // The port stays taken through the duplicate. It becomes free when the last handle to this open
  // is closed, as the two opens below show.
  CloseHandle(h);
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  CloseHandle(dup);
  h = OpenPort(u"\\\\.\\LPT1");
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// The three failures come from different stages: a backend name the parser does not know, a device
// path that does not exist, and a module that cannot be found. The first is invalid data, the
// others are file not found.
TEST(PortOpen, BadConfigurationAndMissingBackendFail) {
  Configure("LPT1", "Backend=tape\n");
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  Configure("LPT1", "Backend=device\nPath=/nonexistent/lp9\n");
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  Configure("LPT1", "Backend=sim\nModule=nosuchmodule\n");
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // A failed open leaves the port free.
  FilePort("LPT1");
  // Had one of the failed opens above kept its claim on the port, this one would meet a sharing
  // violation.
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

}  // namespace
