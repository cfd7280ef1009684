/*
 * Checks the wrappers' return codes directly: status queries called with null arguments, one
 * memory object taken through allocation, lock, unlock and disposal, and resource calls that must
 * fail and null their output.
 */
#include <gtest/gtest.h>

#include <csmemobj.h>

#include "qz_wrappers.h"

namespace {

TEST(QZWrappers, Queries) {
  EXPECT_EQ(QZIsError(0, nullptr), 0);
  EXPECT_EQ(QZIsError(-1, nullptr), 1);
  EXPECT_EQ(QZGetOSVersion(), TQZOSWinNT);
  EXPECT_EQ(PqxYield(nullptr, 16, 0), 0);
  EXPECT_EQ(PqxYield(nullptr, -6, -6), 0);
  EXPECT_EQ(PqxCancel(nullptr), 0);
  EXPECT_EQ(QZUnlockResource(nullptr), 0);
  EXPECT_EQ(QZValidateResource(nullptr, nullptr), 0);
}

TEST(QZWrappers, MemoryRoundTrip) {
  CSMemObject* object = nullptr;
  ASSERT_EQ(QZAllocMemory(64, &object), 0);
  ASSERT_NE(object, nullptr);
  // Validation answers 1 for a good object, whereas the calls around it answer 0 for success.
  EXPECT_EQ(QZValidateMemory(object, nullptr), 1);
  BYTE* data = nullptr;
  ASSERT_EQ(QZLockMemory(object, &data), 0);
  QZZeroMem(data, 64);
  const char text[] = "halftone";
  // Source comes first and destination second; sizeof counts the terminator, so 9 bytes are
  // copied.
  QZCopyMem(text, data, sizeof text);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "halftone");
  EXPECT_EQ(QZUnlockMemory(object), 0);
  // One lock allows one unlock, so the second has to fail.
  EXPECT_EQ(QZUnlockMemory(object), kQZMemoryFailed);
  EXPECT_EQ(QZDisposeMemory(object), 0);
  EXPECT_EQ(QZDisposeMemory(nullptr), kQZMemoryFailed);
  EXPECT_EQ(QZLockMemory(nullptr, &data), kQZMemoryFailed);
  EXPECT_EQ(QZAllocMemory(16, nullptr), kQZOutOfMemory);
}

TEST(QZWrappers, Resources) {
  // A non-null start value shows that the failing call itself writes the null.
  void* address = reinterpret_cast<void*>(1);
  EXPECT_EQ(QZLockResource(nullptr, &address), kQZMemoryFailed);
  EXPECT_EQ(address, nullptr);
  void* resource = reinterpret_cast<void*>(1);
  EXPECT_EQ(QZLoadResource(nullptr, 4711, &resource), kQZMemoryFailed);
  EXPECT_EQ(resource, nullptr);
}

}  // namespace
