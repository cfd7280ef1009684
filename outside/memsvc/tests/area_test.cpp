/*
 * Checks the exported functions end to end, once against a second process and otherwise through
 * handles inside this one. The parent fills a named block, the child resizes and extends it, and
 * the parent then reads both writes through its old handle. The other tests cover how long an area
 * lives and which arguments are refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <memsvc/memsvc.h>
#include <plat/root.h>
#include <plat/testing.h>

namespace {

TEST(Area, BlockHandlesHoldAcrossProcessesAndResizes) {
  DWORD created = 0;
  // The newline is part of the name, so the child has to get exactly the same string to reach this
  // area.
  const DWORD area = memCreateSharedArea(0x10000, "test_area\n", 0x10000, &created);
  ASSERT_NE(area, 0u);
  EXPECT_EQ(created, 1u);
  const DWORD block = memAllocNamedBlock(area, 16, "GLOBAL");
  ASSERT_NE(block, 0u);
  ASSERT_NE(memAllocBlock(area, 64), 0u);  // the named block cannot grow in place
  std::strcpy(static_cast<char*>(memLockBlock(area, block)), "parent");
  memUnlockBlock(area, block);

  const std::string said = plat::root::Path() + "/said";
  plat::testing::Child child("memsvc_child", {"grow", "test_area\n", "GLOBAL", said});
  // The leading 0 is the child's created flag: it found the area already made. Waiting for this
  // line also orders the parent's reads after the child's writes.
  EXPECT_EQ(plat::testing::WaitForFileLine(said), "0 " + std::to_string(block));
  EXPECT_EQ(child.Wait(), 0);

  EXPECT_EQ(memBlockSize(area, block), 48u * 1024);
  auto* p = static_cast<char*>(memLockBlock(area, block));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "parent");
  // "child" and its terminating zero take 6 bytes, so the text starts at 49152 - 6 = 49146 and
  // ends with the block.
  EXPECT_STREQ(p + 48 * 1024 - 6, "child");
  memUnlockBlock(area, block);
  // The child's use of the named block ended; ours goes on.
  EXPECT_EQ(memAllocNamedBlock(area, 16, "GLOBAL"), block);
  // Two frees match this process's two memAllocNamedBlock calls: the count goes from 2 to 1 to 0,
  // and only the second frees the block.
  memFreeNamedBlock(area, "GLOBAL");
  memFreeNamedBlock(area, "GLOBAL");
  EXPECT_EQ(memBlockSize(area, block), 0u);
  memReleaseSharedArea(area);
}

TEST(Area, TheLastReleaseTakesTheAreaAway) {
  DWORD created = 0;
  const DWORD first = memCreateSharedArea(0x8000, "short lived", 0, &created);
  ASSERT_NE(first, 0u);
  const DWORD second = memCreateSharedArea(0x8000, "short lived", 0, &created);
  EXPECT_EQ(created, 0u);
  const DWORD block = memAllocNamedBlock(first, 32, "N");
  std::strcpy(static_cast<char*>(memLockBlock(second, block)), "kept");
  memUnlockNamedBlock(second, "N");
  memReleaseSharedArea(first);
  // The second handle has a view of its own, so releasing the first leaves it usable.
  EXPECT_STREQ(static_cast<char*>(memLockBlock(second, block)), "kept");
  memReleaseSharedArea(second);
  const DWORD again = memCreateSharedArea(0x8000, "short lived", 0, &created);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(memLockBlock(again, block), nullptr);
  memReleaseSharedArea(again);
}

TEST(Area, BadArgumentsFail) {
  // Starts nonzero so that the clearing on failure shows.
  DWORD created = 5;
  EXPECT_EQ(memCreateSharedArea(0x8000, nullptr, 0, &created), 0u);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(memCreateSharedArea(0x8000, "", 0, nullptr), 0u);
  EXPECT_EQ(memCreateSharedArea(100, "tiny", 0, nullptr), 0u);
  EXPECT_EQ(memAllocBlock(0, 16), 0u);
  EXPECT_EQ(memAllocBlock(99, 16), 0u);
  EXPECT_EQ(memLockBlock(99, 1), nullptr);
  EXPECT_FALSE(memFreeBlock(99, 1));
  memReleaseSharedArea(99);  // nothing happens
}

}  // namespace
