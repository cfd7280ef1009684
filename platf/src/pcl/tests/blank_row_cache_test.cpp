/*
 * Checks how a caller's set of row caches is filled and searched. Each store takes the first empty
 * cache with storage, and a lookup goes by the byte count given when storing.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "pcl/blank_row_cache.h"

namespace {

TEST(BlankRowCache, FillsTheFirstEmptyCacheOnceAndFindsByByteCount) {
  uint8_t a[pcl::kBlankRowCacheBytes] = {}, b[pcl::kBlankRowCacheBytes] = {};
  pcl::BlankRowCache caches[2] = {{a}, {b}};
  const uint8_t blank[] = {0x1F, 0x00, 0x00};

  EXPECT_EQ(pcl::FindBlankRow(caches, 600), nullptr);
  EXPECT_TRUE(pcl::StoreBlankRow(caches, 600, blank, 3));
  EXPECT_TRUE(pcl::StoreBlankRow(caches, 300, nullptr, 0));  // an empty compressed row is a row too
  EXPECT_FALSE(pcl::StoreBlankRow(caches, 150, blank, 1));   // both taken: kept until the job ends

  const pcl::BlankRowCache* hit = pcl::FindBlankRow(caches, 600);
  ASSERT_EQ(hit, &caches[0]);
  EXPECT_EQ(hit->compressedLength, 3);
  EXPECT_EQ(a[0], 0x1F);
  // This row has a compressed length of 0 and is still found, so that length cannot tell an empty
  // cache from a taken one.
  EXPECT_EQ(pcl::FindBlankRow(caches, 300), &caches[1]);
  EXPECT_EQ(pcl::FindBlankRow(caches, 150), nullptr);
  EXPECT_EQ(pcl::FindBlankRow(caches, 0), nullptr);
}

TEST(BlankRowCache, RefusesRowsOf32BytesOrMoreAndMissingStorage) {
  uint8_t a[pcl::kBlankRowCacheBytes] = {};
  uint8_t compressed[40] = {};
  pcl::BlankRowCache caches[2] = {{a}, {nullptr}};
  // 31 is the longest length accepted. The refused stores leave the first cache empty for the
  // 31-byte row.
  EXPECT_FALSE(pcl::StoreBlankRow(caches, 600, compressed, 32));
  EXPECT_FALSE(pcl::StoreBlankRow(caches, 0, compressed, 2));
  EXPECT_TRUE(pcl::StoreBlankRow(caches, 600, compressed, 31));
  EXPECT_FALSE(pcl::StoreBlankRow(caches, 300, compressed, 2));  // the second has no storage
  EXPECT_EQ(caches[0].compressedLength, 31);
}

}  // namespace
