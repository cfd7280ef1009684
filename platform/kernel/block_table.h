// The live blocks of a heap by address. Open addressing: an entry costs no
// allocation of its own, and a lookup reads one or two cache lines, which
// matters because every heap call of a page (tens of thousands of small
// blocks for a page of many shapes) looks its block up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::memory {

class BlockTable {
 public:
  struct Entry {
    const void* p;  // null: a free slot
    size_t size;
    size_t capacity;
  };

  // The entry of the block at p, or null. Valid until the next Insert or Erase.
  Entry* Find(const void* p);
  // Adds a block not yet in the table; false when memory runs out.
  bool Insert(const void* p, size_t size, size_t capacity);
  void Erase(Entry* entry);
  size_t Count() const { return count_; }
  // Calls f with every block's address, in no order.
  template <typename F>
  void ForEach(F f) const {
    for (const Entry& e : slots_)
      if (e.p) f(e.p);
  }

 private:
  size_t Home(const void* p) const;
  bool Grow();

  std::vector<Entry> slots_;  // a power of two long, at most half full
  size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace plat::memory
