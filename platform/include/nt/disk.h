// Free space of the emulated machine's drives.
//
// A drive's free bytes are machine.ini's DiskFree_<letter> (for example
// DiskFree_C=1048576), else DiskFree, else what the host file system has
// free under the drive's folder. The total is DiskTotal_<letter> or
// DiskTotal, else the host's, and never below the free bytes. Drives have
// 512-byte sectors and 8 sectors per cluster.
#pragma once

#include <nt/base.h>

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// root: "C:\" (any case, with or without the backslash) or null for the
// current directory's drive; ERROR_PATH_NOT_FOUND for a drive the machine
// lacks. Cluster counts above 32 bits are cut to 0xFFFFFFFF.
WINBASEAPI BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                         LPDWORD freeClusters, LPDWORD totalClusters);
// The caller's quota is the whole free space.
WINBASEAPI BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                           PULARGE_INTEGER totalFree);
