// The two blank-row caches of a job: the compressed form of a blank row of a
// given byte count, sent again without encoding while the plane's seed is
// known to be blank. A cache, once filled, keeps its row until the job ends.
#pragma once

#include <cstdint>

namespace pcl {

inline constexpr uint16_t kBlankRowCacheBytes = 32;

struct BlankRowCache {
  uint8_t* bytes = nullptr;        // kBlankRowCacheBytes of storage, null while the job has none
  uint16_t rowBytes = 0;           // row byte count; 0 = empty
  uint16_t compressedLength = 0;   // bytes of `bytes` in use, below kBlankRowCacheBytes
};

// The cache that holds a blank row of `rowBytes` bytes, or null.
const BlankRowCache* FindBlankRow(const BlankRowCache (&caches)[2], uint16_t rowBytes);

// Puts the compressed blank row into the first empty cache when it is shorter
// than kBlankRowCacheBytes; true when a cache took it.
bool StoreBlankRow(BlankRowCache (&caches)[2], uint16_t rowBytes, const uint8_t* compressed,
                   uint16_t length);

}  // namespace pcl
