// What the pointer probes learn from the process heap and the local and
// global heap without reading the process's map: a live block is readable
// and writable throughout.
#pragma once

#include <cstddef>

namespace plat::memory {

// True when [p, p + bytes) lies in the process heap's block that starts at p.
bool ProcessHeapHolds(const void* p, size_t bytes);
// The same for the local and global heap's block (fixed, or a moveable
// block's data) that starts at p.
bool GlobalHeapHolds(const void* p, size_t bytes);

}  // namespace plat::memory
