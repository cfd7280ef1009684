// The runtime library's directory calls, on the root's drives.
//
// They answer 0 or -1 with errno: EEXIST (already there), ENOENT (the parent
// or the directory missing), ENOTEMPTY, EACCES (a drive root, or inside a
// protected directory: one whose read-only attribute, the host owner-write
// bit, is set; checked before existence, as the original system does).
#pragma once

#include <nt/base.h>

WINBASEAPI int _wmkdir(LPCWSTR path);
WINBASEAPI int _wrmdir(LPCWSTR path);
