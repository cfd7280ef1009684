/*
 * Pairs the taking and giving back of a band bitmap's header: no pool means the heap, a pool means
 * one of its zeroed blocks. Both functions need the same pool pointer, since it alone decides how
 * the header is released.
 */
#include "bitmap_header.h"

#include <cstring>
#include <new>

#if BREVANT_COMMON_HAS_COMSVC
#include <csmemblk.h>
#endif

LONG TakeBitmapHeader(CSMemCollection* pool, _tagQZBITMAP** header) {
  *header = nullptr;
  if (!pool) {
    *header = new (std::nothrow) _tagQZBITMAP{};
    return *header ? 0 : -3;
  }
#if BREVANT_COMMON_HAS_COMSVC
  unsigned char* block = nullptr;
  LONG e = pool->NewBlockPtrA(sizeof(_tagQZBITMAP), CSMemNewBlkZero | CSMemNewBlkAlign8, &block, __FILE__, __LINE__);
  if (e) return e;
  *header = reinterpret_cast<_tagQZBITMAP*>(block);
  return 0;
#else
  return -3;  // pools come with the common services
#endif
}

void GiveBackBitmapHeader(CSMemCollection* pool, _tagQZBITMAP* header) {
  if (!header) return;
  if (!pool) {
    delete header;
    return;
  }
#if BREVANT_COMMON_HAS_COMSVC
  pool->DeleteBlockPtr(reinterpret_cast<unsigned char*>(header));
#endif
}
