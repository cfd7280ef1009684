// A built bitmap's header comes from its pool and goes back at destruction.
#include <gtest/gtest.h>

#include <csmemblk.h>

#include "bitmapobj.h"

namespace {

TEST(BitmapObjPool, HeaderComesFromThePoolAndGoesBack) {
  CSMemCollection pool;
  const ULONG before = pool.GetAmountAllocated();
  {
    LONG r = -1;
    BITMAP_OBJ b(&pool, 13, 3, 1, 1, 0, &r, 0xFF, 1);
    ASSERT_EQ(r, 0);
    EXPECT_GT(pool.GetAmountAllocated(), before);
    EXPECT_EQ(b.Header()->widthBytes, 4);
  }
  EXPECT_EQ(pool.GetAmountAllocated(), before);
}

}  // namespace
