// memsvc: named shared areas of movable blocks. A block handle is the same
// value in every process that opened the area, and stays the same when the
// block is resized; a pointer from memLockBlock is valid only in the process
// that took the lock, and only until the matching unlock. Handles of areas
// are per process. A zero handle or a null pointer is a failure.
#pragma once

#include <nt/base.h>

#define MEMSVC_API extern "C" __attribute__((visibility("default")))

// Opens the machine-wide area of that name, making it with maxSize bytes of
// storage when it does not exist. *created (may be null) is nonzero only for
// the call that made it. secondSize is accepted and has no effect here: an
// area's storage is its maximum size, reserved when it is made.
MEMSVC_API DWORD memCreateSharedArea(DWORD maxSize, const char* name, DWORD secondSize, DWORD* created);
// This process stops using the area; the area goes with its last user.
MEMSVC_API void memReleaseSharedArea(DWORD area);

// The block of that name (at most 27 characters), made zero-filled with the
// size when missing. Each call counts one user of the block.
MEMSVC_API DWORD memAllocNamedBlock(DWORD area, DWORD size, const char* name);
MEMSVC_API DWORD memReAllocNamedBlock(DWORD area, DWORD size, const char* name);
// Ends one user's use; the block goes when no user remains.
MEMSVC_API void memFreeNamedBlock(DWORD area, const char* name);
MEMSVC_API void memUnlockNamedBlock(DWORD area, const char* name);

// A zero-filled block.
MEMSVC_API DWORD memAllocBlock(DWORD area, DWORD size);
// The same handle with the new size, contents kept up to the smaller size
// and the added part zero-filled. A locked block that would have to move
// is refused (0), as a locked block never moves.
MEMSVC_API DWORD memReAllocBlock(DWORD area, DWORD block, DWORD size);
// FALSE for an unknown handle and for a block that is still locked.
MEMSVC_API BOOL memFreeBlock(DWORD area, DWORD block);
// Locks nest: each lock takes one unlock.
MEMSVC_API void* memLockBlock(DWORD area, DWORD block);
MEMSVC_API void memUnlockBlock(DWORD area, DWORD block);
MEMSVC_API void memUnlockAllBlock(DWORD area, DWORD block);
// The block's size, 0 for an unknown handle.
MEMSVC_API DWORD memBlockSize(DWORD area, DWORD block);
