// The core library's heap: objects of the exported classes are allocated
// and freed here, so another module can create what the core deletes.
#pragma once

#include <cstddef>

namespace vpcore {

void* HeapNew(size_t size) noexcept;
void HeapDelete(void* p) noexcept;

}  // namespace vpcore
