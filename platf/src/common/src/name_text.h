// Small text helpers of the printer identity and the error record.
#pragma once

#include <cstddef>

#include <nt/base.h>
#include <nt/memory.h>

namespace common {

inline bool Readable(const void* p, size_t bytes) { return p && !IsBadReadPtr(p, bytes); }
inline bool Writable(void* p, size_t bytes) { return p && bytes && !IsBadWritePtr(p, bytes); }
inline bool ReadableText(const WCHAR* s) { return Readable(s, sizeof(WCHAR)); }

inline size_t Length(const WCHAR* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// Copies at most room - 1 characters and terminates; false when cut.
inline bool CopyCut(WCHAR* to, size_t room, const WCHAR* from) {
  if (room == 0) return false;
  size_t n = 0;
  if (from)
    for (; from[n]; ++n) {
      if (n + 1 >= room) {
        to[n] = 0;
        return false;
      }
      to[n] = from[n];
    }
  to[n] = 0;
  return true;
}

inline bool Equal(const WCHAR* a, const WCHAR* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace common
