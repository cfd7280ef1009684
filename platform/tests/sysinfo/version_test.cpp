/*
 * Checks the version, processor, computer name and user name calls against their defaults and
 * against machine settings that replace them. Much of it concerns packing and size rules, which
 * differ from call to call: GetVersion squeezes several numbers into one value, and the two name
 * calls count the terminator differently. The wide and narrow version records are both covered.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <nt/kernel.h>
#include <plat/root.h>

namespace {

TEST(Version, AnswersNt4ServicePack6ByDefault) {
  // The low byte is major version 4, the next byte minor version 0, and the high word the build:
  // 0x0565 is 1381.
  EXPECT_EQ(GetVersion(), 0x05650004u);

  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwMajorVersion, 4u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 1381u);
  EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::u16string(v.szCSDVersion), u"Service Pack 6");

  OSVERSIONINFOEXW ex{};
  // The size field tells the call which record it was given, so it must be set first; the larger
  // record is passed through a pointer to the smaller type.
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.wServicePackMajor, 6);
  EXPECT_EQ(ex.wServicePackMinor, 0);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOA a{};
  a.dwOSVersionInfoSize = sizeof a;
  ASSERT_TRUE(GetVersionExA(&a));
  EXPECT_EQ(a.dwBuildNumber, 1381u);
  EXPECT_STREQ(a.szCSDVersion, "Service Pack 6");
}

TEST(Version, RefusesAWrongRecordSizeAndNull) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v - 1;
  EXPECT_FALSE(GetVersionExW(&v));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A refused call leaves the record as it was.
  EXPECT_EQ(v.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExW(nullptr));
  EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(Version, FollowsTheMachineSettings) {
  plat::machine::Set("OSMajor", "5");
  plat::machine::Set("OSMinor", "0");
  plat::machine::Set("OSBuild", "2195");
  plat::machine::Set("CSDVersion", "");
  // 2195 is 0x0893, in the high word above minor version 0 and major version 5.
  EXPECT_EQ(GetVersion(), 0x08930005u);
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwBuildNumber, 2195u);
  EXPECT_EQ(ex.szCSDVersion[0], 0);
  EXPECT_EQ(ex.wServicePackMajor, 0);
}

TEST(Version, NonNtPlatformsSetBit31AndPackTheBuildField) {
  plat::machine::Set("OSPlatform", "1");
  plat::machine::Set("OSMajor", "4");
  plat::machine::Set("OSMinor", "10");
  plat::machine::Set("OSBuild", "1998");
  // 1998 = 0x7CE; bit 31 marks the platform.
  EXPECT_EQ(GetVersion(), 0x87CE0A04u);
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
  // On this platform the record's build field also carries the version: 4 and 10 give the high
  // word 0x040A, and 1998 the low word 0x07CE.
  EXPECT_EQ(v.dwBuildNumber, 0x040A07CEu);
}

TEST(SystemInfo, PentiumClassDefaults) {
  SYSTEM_INFO si;
  // Filled with a pattern that is not zero, so that a field the call forgets to write cannot pass
  // for a valid value.
  std::memset(&si, 0xCC, sizeof si);
  GetSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
  EXPECT_EQ(si.dwProcessorType, DWORD(PROCESSOR_INTEL_PENTIUM));
  EXPECT_EQ(si.wProcessorLevel, 6);
  EXPECT_EQ(si.dwPageSize, 4096u);
  EXPECT_EQ(si.dwAllocationGranularity, 65536u);
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
  EXPECT_LE(si.dwNumberOfProcessors, 32u);
  EXPECT_EQ(si.dwActiveProcessorMask & 1, 1u);
  // Nothing to compare here: the call has to return without crashing.
  GetSystemInfo(nullptr);
}

TEST(SystemInfo, FollowsTheMachineSettings) {
  plat::machine::Set("ProcessorType", "486");
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwProcessorType, 486u);
  // The level follows the type, 486 giving 4, until the ProcessorLevel setting below names one
  // itself.
  EXPECT_EQ(si.wProcessorLevel, 4);
  plat::machine::Set("ProcessorArchitecture", "2");
  plat::machine::Set("ProcessorLevel", "21064");
  GetSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ALPHA);
  EXPECT_EQ(si.wProcessorLevel, 21064);
}

TEST(Names, ComputerNameSizesAndSetting) {
  WCHAR buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = 3;
  // Three units are too few, so size becomes 8, the 7 letters and the terminator, which is just
  // what the next call needs. On success size is 7, without the terminator.
  EXPECT_FALSE(GetComputerNameW(buf, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 8u);
  ASSERT_TRUE(GetComputerNameW(buf, &size));
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(std::u16string(buf), u"BREVANT");

  plat::machine::Set("ComputerName", "PRINTHOST-WITH-A-LONG-NAME");
  size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(buf, &size));
  // The name is cut to MAX_COMPUTERNAME_LENGTH, 15 characters.
  EXPECT_EQ(std::u16string(buf), u"PRINTHOST-WITH-");
  EXPECT_FALSE(GetComputerNameW(buf, nullptr));
}

// BREVANT_USER is removed first, so that a value in the environment of the test run cannot affect
// the name. For alice the size is 6 on failure and on success alike, while GetComputerName leaves
// the terminator out on success.
TEST(Names, UserNameCountsTheTerminator) {
  ::unsetenv("BREVANT_USER");
  plat::machine::Set("User", "alice");
  WCHAR buf[16];
  DWORD size = 5;
  EXPECT_FALSE(GetUserNameW(buf, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(GetUserNameW(buf, &size));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(buf), u"alice");
  size = 16;
  // A null buffer fails however large the size claims to be, but the needed size is still
  // reported.
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(size, 6u);
}

}  // namespace
