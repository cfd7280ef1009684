// The storage of one area: a header, a table of block handles and a heap of
// chunks, all addressed by offsets so every process can map the area at its
// own address. Callers hold the area's lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace memsvc {

constexpr size_t kNameSize = 28;  // block names: 27 characters and the terminator
constexpr uint32_t kNamedBlocks = 16;
constexpr uint32_t kChunkHeader = 16;
constexpr uint32_t kAlign = 16;

struct NamedEntry {
  char name[kNameSize];
  uint32_t handle;
  uint32_t users;
};

struct HandleEntry {
  uint32_t offset;  // of the block's data; 0 for a free entry
  uint32_t size;
  uint32_t locks;
  uint16_t generation;
  uint16_t reserved;
};

struct AreaHeader {
  uint32_t magic;
  uint32_t size;
  uint32_t handleCount;
  uint32_t handleTable;  // offset
  uint32_t heap;         // offset of the first chunk
  uint32_t nextHandle;   // where the search for a free entry starts
  NamedEntry named[kNamedBlocks];
};

struct Chunk {
  uint32_t size;   // header included
  uint32_t owner;  // handle entry index + 1, 0 when free
  uint32_t reserved[2];
};

class Heap {
 public:
  Heap(uint8_t* base, uint32_t size) : base_(base), size_(size) {}

  // Lays out an empty area over zeroed storage; false when it is too small.
  bool Format();
  bool Formatted() const;

  uint32_t Alloc(uint32_t size);
  uint32_t ReAlloc(uint32_t handle, uint32_t size);
  bool Free(uint32_t handle);
  void* Lock(uint32_t handle);
  bool Unlock(uint32_t handle);
  bool UnlockAll(uint32_t handle);
  uint32_t Size(uint32_t handle) const;
  uint32_t Locks(uint32_t handle) const;

  // The named-block directory entry of name, or null; with make, a free
  // entry takes the name when none has it.
  NamedEntry* Named(const char* name, bool make);

  // The free bytes in the largest free chunk (for tests and benches).
  uint32_t LargestFree() const;

 private:
  AreaHeader* header() const { return reinterpret_cast<AreaHeader*>(base_); }
  HandleEntry* Entry(uint32_t handle) const;
  Chunk* ChunkAt(uint32_t offset) const { return reinterpret_cast<Chunk*>(base_ + offset); }
  // A chunk with at least size data bytes, split to fit; 0 when none.
  uint32_t Carve(uint32_t size, uint32_t owner);
  void Release(uint32_t chunkOffset);

  uint8_t* base_;
  uint32_t size_;
};

}  // namespace memsvc
