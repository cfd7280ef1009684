// Network connections. The machine reaches only itself: a remote name is
// \\HOST\SHARE where HOST is this machine (its computer name, "localhost"
// or "127.0.0.1") and SHARE one of the printer shares that machine.ini's
// PrintShares lists (names separated by ';', case ignored). Connections
// without a local name are kept per process until cancelled.
#pragma once

#include <nt/base.h>

#define RESOURCETYPE_ANY 0x00000000
#define RESOURCETYPE_DISK 0x00000001
#define RESOURCETYPE_PRINT 0x00000002

#define ERROR_BAD_DEV_TYPE 66L
#define ERROR_BAD_DEVICE 1200L
#define ERROR_NOT_CONNECTED 2250L

typedef struct _NETRESOURCEW {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPWSTR lpLocalName;
  LPWSTR lpRemoteName;
  LPWSTR lpComment;
  LPWSTR lpProvider;
} NETRESOURCEW, *LPNETRESOURCEW;

// NO_ERROR, or ERROR_BAD_NETPATH (another host, a malformed name),
// ERROR_BAD_NET_NAME (no such share), ERROR_BAD_DEV_TYPE (a share of
// printers asked for as a disk), ERROR_BAD_DEVICE (a local name: devices
// are not redirected), ERROR_INVALID_PARAMETER.
WINBASEAPI DWORD WINAPI WNetAddConnection2W(LPNETRESOURCEW resource, LPCWSTR password, LPCWSTR user, DWORD flags);
// NO_ERROR, or ERROR_NOT_CONNECTED when this process holds no such
// connection (names compared without regard to case).
WINBASEAPI DWORD WINAPI WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force);
