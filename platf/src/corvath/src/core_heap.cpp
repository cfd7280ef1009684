#include "core_heap.h"

#include <cstdlib>

namespace vpcore {

// Null on failure: the class operators are noexcept, so a failed new yields
// a null object and no constructor runs.
void* HeapNew(size_t size) noexcept { return std::malloc(size ? size : 1); }

void HeapDelete(void* p) noexcept { std::free(p); }

}  // namespace vpcore
