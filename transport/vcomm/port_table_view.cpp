// Reading, walking and compacting a port table.
#include <cstring>

#include "port_table.h"

namespace vcomm {

// Builds the word from single bytes, so the layout does not depend on the byte order of the
// machine. The process id of entry 1 is at 36 + 3 * 4 = 48. The entry number is not checked here.
uint32_t TableView::Get(uint32_t entry, TableField f) const {
  const uint8_t* p = base_ + size_t(entry) * kEntrySize + size_t(f) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void TableView::Set(uint32_t entry, TableField f, uint32_t value) const {
  uint8_t* p = base_ + size_t(entry) * kEntrySize + size_t(f) * 4;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

// Two entries read end 36, next 72, then end 72, next 0, and give 2. Values that do not fit this
// pattern end the walk, which keeps it inside the view.
uint32_t TableView::Count() const {
  if (Get(0, kProcessId) == 0) return 0;
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    const uint32_t end = (i + 1) * kEntrySize;
    if (Get(i, kStride) != kEntrySize || Get(i, kEndOffset) != end) return i;
    const uint32_t next = Get(i, kNext);
    if (next == 0 || i + 1 == kMaxEntries || next != end + kEntrySize) return i + 1;
  }
  return kMaxEntries;
}

void TableView::Remove(uint32_t i, uint32_t count) const {
  Set(i, kFileHandle, 0);
  Set(i, kMutexHandle, 0);
  Set(i, kProcessId, 0);
  // The zero process id is enough to mark the table empty, although the other words keep their
  // values.
  if (count <= 1) return;  // the table is empty now
  if (i + 1 < count) {
    std::memmove(base_ + size_t(i) * kEntrySize, base_ + size_t(i + 1) * kEntrySize,
                 size_t(count - i - 1) * kEntrySize);
    for (uint32_t k = i; k + 1 < count; ++k) {
      // Offsets describe positions, so they must follow the move: removing entry 0 of 3 turns the
      // ends 72 and 108 into 36 and 72.
      Set(k, kEndOffset, Get(k, kEndOffset) - Get(k, kStride));
      if (const uint32_t next = Get(k, kNext)) Set(k, kNext, next - Get(k, kStride));
    }
  }
  std::memset(base_ + size_t(count - 1) * kEntrySize, 0, kEntrySize);
  Set(count - 2, kNext, 0);
}

}  // namespace vcomm
