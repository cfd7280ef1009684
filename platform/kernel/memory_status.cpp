// The memory status from the host's figures: physical memory is what the
// kernel reports as total and available, the page file is memory plus swap,
// and the virtual figures are the process's user address space.
#include <cstdio>
#include <cstring>

#include <nt/memory.h>

namespace {

// The user address space of a 64-bit process, less the guard at its top.
constexpr ULONGLONG kUserSpace = 0x00007FFFFFFF0000ull;

// A "Key:   123 kB" figure of a /proc file in bytes, 0 when absent.
ULONGLONG ProcFigure(const char* file, const char* key) {
  FILE* f = std::fopen(file, "re");
  if (!f) return 0;
  char line[256];
  const size_t keyLen = std::strlen(key);
  ULONGLONG value = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':' &&
        std::sscanf(line + keyLen + 1, "%llu", &kb) == 1) {
      value = ULONGLONG(kb) * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}

void Fill(MEMORYSTATUSEX* s) {
  const ULONGLONG total = ProcFigure("/proc/meminfo", "MemTotal");
  ULONGLONG avail = ProcFigure("/proc/meminfo", "MemAvailable");
  if (avail > total) avail = total;
  const ULONGLONG swapTotal = ProcFigure("/proc/meminfo", "SwapTotal");
  const ULONGLONG swapFree = ProcFigure("/proc/meminfo", "SwapFree");
  ULONGLONG used = ProcFigure("/proc/self/status", "VmSize");
  if (used > kUserSpace) used = kUserSpace;
  s->dwMemoryLoad = total ? DWORD((total - avail) * 100 / total) : 0;
  s->ullTotalPhys = total;
  s->ullAvailPhys = avail;
  s->ullTotalPageFile = total + swapTotal;
  s->ullAvailPageFile = avail + swapFree;
  s->ullTotalVirtual = kUserSpace;
  s->ullAvailVirtual = kUserSpace - used;
  s->ullAvailExtendedVirtual = 0;
}

SIZE_T Clamp32(ULONGLONG v) { return v > 0xFFFFFFFFull ? SIZE_T(0xFFFFFFFFu) : SIZE_T(v); }

}  // namespace

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  MEMORYSTATUSEX ex{};
  Fill(&ex);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = Clamp32(ex.ullTotalPhys);
  status->dwAvailPhys = Clamp32(ex.ullAvailPhys);
  status->dwTotalPageFile = Clamp32(ex.ullTotalPageFile);
  status->dwAvailPageFile = Clamp32(ex.ullAvailPageFile);
  status->dwTotalVirtual = Clamp32(ex.ullTotalVirtual);
  status->dwAvailVirtual = Clamp32(ex.ullAvailVirtual);
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof *status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Fill(status);
  return TRUE;
}
