#include "block_table.h"

#include <new>

namespace plat::memory {

namespace {
constexpr size_t kFirstSlots = 64;
constexpr int kFirstShift = 58;  // 64 - log2(kFirstSlots)
}  // namespace

// Fibonacci hashing of the address without its alignment bits.
size_t BlockTable::Home(const void* p) const {
  return size_t(((uintptr_t(p) >> 4) * 0x9E3779B97F4A7C15ULL) >> shift_);
}

BlockTable::Entry* BlockTable::Find(const void* p) {
  if (slots_.empty() || !p) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(p);; i = (i + 1) & mask) {
    Entry& e = slots_[i];
    if (e.p == p) return &e;
    if (!e.p) return nullptr;
  }
}

bool BlockTable::Grow() {
  std::vector<Entry> old;
  try {
    old.assign(slots_.empty() ? kFirstSlots : slots_.size() * 2, Entry{nullptr, 0, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  old.swap(slots_);
  shift_ = old.empty() ? kFirstShift : shift_ - 1;
  const size_t mask = slots_.size() - 1;
  for (const Entry& e : old) {
    if (!e.p) continue;
    size_t i = Home(e.p);
    while (slots_[i].p) i = (i + 1) & mask;
    slots_[i] = e;
  }
  return true;
}

bool BlockTable::Insert(const void* p, size_t size, size_t capacity) {
  if (!p) return false;
  if ((count_ + 1) * 2 > slots_.size() && !Grow()) return false;
  const size_t mask = slots_.size() - 1;
  size_t i = Home(p);
  while (slots_[i].p) i = (i + 1) & mask;
  slots_[i] = Entry{p, size, capacity};
  ++count_;
  return true;
}

// Backward-shift deletion: the entries after the hole that may move into it
// do, so no lookup ever stops early at a hole.
void BlockTable::Erase(Entry* entry) {
  const size_t mask = slots_.size() - 1;
  size_t hole = size_t(entry - slots_.data());
  for (size_t i = (hole + 1) & mask; slots_[i].p; i = (i + 1) & mask) {
    const size_t home = Home(slots_[i].p);
    // The entry may fill the hole when its home is not in (hole, i].
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = Entry{nullptr, 0, 0};
  --count_;
}

}  // namespace plat::memory
