/*
 * Looks up and fills the two caches, with rowBytes as both the key and the mark of a filled cache,
 * so a row of 0 bytes is neither stored nor found.
 */
#include "pcl/blank_row_cache.h"

#include <cstring>

namespace pcl {

const BlankRowCache* FindBlankRow(const BlankRowCache (&caches)[2], uint16_t rowBytes) {
  if (rowBytes == 0) return nullptr;  // 0 marks an empty cache
  for (const BlankRowCache& cache : caches) {
    if (cache.bytes != nullptr && cache.rowBytes == rowBytes) return &cache;
  }
  return nullptr;
}

bool StoreBlankRow(BlankRowCache (&caches)[2], uint16_t rowBytes, const uint8_t* compressed,
                   uint16_t length) {
  if (rowBytes == 0 || length >= kBlankRowCacheBytes) return false;
  for (BlankRowCache& cache : caches) {
    if (cache.bytes == nullptr || cache.rowBytes != 0) continue;
    // A blank row may encode to 0 bytes; that is still a usable entry, because rowBytes alone
    // marks the cache as filled.
    if (length > 0) std::memcpy(cache.bytes, compressed, length);
    cache.rowBytes = rowBytes;
    cache.compressedLength = length;
    return true;
  }
  return false;
}

}  // namespace pcl
