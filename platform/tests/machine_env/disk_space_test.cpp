/*
 * Drives the two free-space calls from machine settings instead of the real disk. A test writes a
 * setting through plat::machine::Set, then queries a drive and checks that the figure comes back,
 * as a byte count from GetDiskFreeSpaceExW or as cluster counts from GetDiskFreeSpaceW. The
 * setting must be written before the query that is to see it.
 */
#include <gtest/gtest.h>

#include <nt/disk.h>
#include <nt/kernel.h>
#include <nt/module.h>
#include <plat/root.h>

namespace {

TEST(DiskSpace, MachineSettingGivesBothForms) {
  ASSERT_TRUE(plat::machine::Set("DiskFree_C", "10485760"));  // 10 MB
  ULARGE_INTEGER free{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &free, &total, &totalFree));
  EXPECT_EQ(free.QuadPart, 10485760u);
  EXPECT_EQ(totalFree.QuadPart, 10485760u);
  EXPECT_GE(total.QuadPart, free.QuadPart);

  DWORD spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"c:", &spc, &bps, &freeClusters, &totalClusters));
  // Casting the first factor makes the whole product 64-bit, so it cannot wrap. An exact match
  // needs a cluster size that divides 10485760, as 4096 does, giving 2560 clusters.
  EXPECT_EQ(uint64_t(spc) * bps * freeClusters, 10485760u);
  EXPECT_GE(totalClusters, freeClusters);
}

TEST(DiskSpace, DriveSettingWinsOverTheMachineWideOne) {
  ASSERT_TRUE(plat::machine::Set("DiskFree", "4096"));
  ASSERT_TRUE(plat::machine::Set("DiskFree_C", "8192"));
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\WINNT", &free, nullptr, nullptr));
  EXPECT_EQ(free.QuadPart, 8192u);
}

TEST(DiskSpace, MissingDriveFails) {
  ULARGE_INTEGER free{};
  // Cleared first so that the code read below must come from the failed call.
  SetLastError(0);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"Q:\\", &free, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// The installer finds both calls by name in the system library.
TEST(DiskSpace, EntryPointsAreFoundInKernel32) {
  HMODULE k = LoadLibraryW(u"KERNEL32.DLL");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetDiskFreeSpaceExW")),
            reinterpret_cast<void*>(&GetDiskFreeSpaceExW));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetDiskFreeSpaceW")),
            reinterpret_cast<void*>(&GetDiskFreeSpaceW));
  EXPECT_TRUE(FreeLibrary(k));
}

}  // namespace
