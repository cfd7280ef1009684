/*
 * Obtains zero-filled, locked memory through the driver's callbacks and hands it back the same
 * way. Allocate gets a handle, locks it and keeps both handle and pointer in a Block; Release
 * unlocks before it frees and empties the Block, so a second Release finds no handle and does
 * nothing.
 */
#include "memory.h"

namespace bandrast {

namespace {
constexpr uint16_t kMoveableZeroed = 0x0042;
}

bool Allocate(const Memory& memory, uint32_t size, Block* out) {
  *out = Block{};
  if (!memory.callbacks || !memory.callbacks->RBPAGlobalAlloc || !memory.callbacks->RBPAGlobalLock) return false;
  // A request for 0 bytes asks the driver for 1, while the block still reports size 0.
  const uint32_t asked = size ? size : 1;
  const RBPAHANDLE handle = memory.callbacks->RBPAGlobalAlloc(memory.ctx, memory.owner, kMoveableZeroed, asked);
  if (!handle) return false;
  void* data = memory.callbacks->RBPAGlobalLock(memory.ctx, handle);
  if (!data) {
    if (memory.callbacks->RBPAGlobalFree) memory.callbacks->RBPAGlobalFree(memory.ctx, handle, nullptr);
    return false;
  }
  // Zero-filled by the driver, as the flags ask: clearing it again here cost
  // a pass over every band's scratch.
  *out = Block{handle, static_cast<uint8_t*>(data), size};
  return true;
}

void Release(const Memory& memory, Block* block) {
  if (!block->handle) return;
  if (memory.callbacks->RBPAGlobalUnLock) memory.callbacks->RBPAGlobalUnLock(memory.ctx, block->handle);
  if (memory.callbacks->RBPAGlobalFree) memory.callbacks->RBPAGlobalFree(memory.ctx, block->handle, nullptr);
  *block = Block{};
}

}  // namespace bandrast
