// Pointer probes over the process's map in /proc/self/maps: the ranges are
// sorted, so the probe walks them once, requiring each byte of the range to
// lie in a mapping with the wanted permission. A block of the process heap
// is answered from the heap's own table, without reading the map.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nt/memory.h>

#include "heap_probe.h"

namespace {

bool ReadMaps(std::string* text) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text->append(buf, size_t(n));
  close(fd);
  return n == 0;
}

// True when [start, start + bytes) is mapped with permission `perm`
// ('r' or 'w') throughout.
bool Covered(uintptr_t start, uintptr_t bytes, char perm) {
  if (bytes == 0) return true;
  uintptr_t end = start + bytes;
  if (end < start) return false;
  std::string maps;
  if (!ReadMaps(&maps)) return false;
  uintptr_t at = start;
  const char* p = maps.c_str();
  while (*p) {
    char* q = nullptr;
    uintptr_t lo = std::strtoull(p, &q, 16);
    if (*q != '-') return false;
    uintptr_t hi = std::strtoull(q + 1, &q, 16);
    bool allowed = q[0] == ' ' && q[1 + (perm == 'w' ? 1 : 0)] == perm;
    if (lo > at) return false;
    if (hi > at) {
      if (!allowed) return false;
      at = hi;
      if (at >= end) return true;
    }
    const char* nl = std::strchr(q, '\n');
    if (!nl) break;
    p = nl + 1;
  }
  return false;
}

}  // namespace

BOOL WINAPI IsBadReadPtr(LPCVOID p, UINT_PTR bytes) {
  if (bytes == 0 || plat::memory::ProcessHeapHolds(p, bytes)) return FALSE;
  return !Covered(reinterpret_cast<uintptr_t>(p), bytes, 'r');
}

BOOL WINAPI IsBadWritePtr(LPVOID p, UINT_PTR bytes) {
  if (bytes == 0 || plat::memory::ProcessHeapHolds(p, bytes)) return FALSE;
  return !Covered(reinterpret_cast<uintptr_t>(p), bytes, 'w');
}
