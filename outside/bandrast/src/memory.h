// Memory of the engine: every block comes from the driver's callbacks.
#pragma once

#include <cstdint>

#include "bandrast.h"

namespace bandrast {

// Who asks: the callbacks, the DeviceContext of the call, and the owner
// (null while recording, the playback handle while playing back).
struct Memory {
  const RBPACALLBACKS* callbacks = nullptr;
  void* ctx = nullptr;
  void* owner = nullptr;
};

// A locked, zero-filled block.
struct Block {
  RBPAHANDLE handle = 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

// False (and an empty block) when the driver has no memory.
bool Allocate(const Memory& memory, uint32_t size, Block* out);
void Release(const Memory& memory, Block* block);

// A block released at the end of the scope.
class ScopedBlock {
 public:
  explicit ScopedBlock(const Memory& memory) : memory_(memory) {}
  ~ScopedBlock() { Release(memory_, &block_); }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  bool Allocate(uint32_t size) { return bandrast::Allocate(memory_, size, &block_); }
  uint8_t* Data() const { return block_.data; }

 private:
  Memory memory_;
  Block block_;
};

}  // namespace bandrast
