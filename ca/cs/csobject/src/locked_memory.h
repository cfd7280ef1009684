// A memory object allocated and locked at once, for the library's own
// records (list nodes, block and pool objects) that stay locked for life.
#pragma once

#include "csmemobj.h"

// The data address, with the object in *mem; null (nothing left behind)
// when either step fails.
inline unsigned char* NewLockedMemory(ULONG size, CSMemOSAlign align, CSMemObject** mem) {
  *mem = nullptr;
  CSMemObject* obj = nullptr;
  unsigned char* data = nullptr;
  if (CSAllocMemory(size, align, &obj, nullptr) != 0 || CSLockMemory(obj, &data) != 0) {
    if (obj) CSDisposeMemory(obj);
    return nullptr;
  }
  *mem = obj;
  return data;
}
