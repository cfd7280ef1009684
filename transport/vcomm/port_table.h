// The shared port table of one parallel port: entries of nine 32-bit words
// (little-endian) one after the other from the start of the section
// "MapFile_LPTn", one per handle open on the port anywhere on the machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcomm {

enum TableField : uint32_t {
  kFileHandle = 0,
  kMutexHandle = 1,
  kNext = 2,  // nonzero when another entry follows: its end offset
  kProcessId = 3,
  kPortIndex = 4,
  kEndOffset = 5,
  kStride = 6,
  kInputMode = 7,
  kOutputMode = 8,
};

inline constexpr uint32_t kEntrySize = 36;
inline constexpr uint32_t kSectionSize = 4096;
// The entries that fit the view: a walk never goes further.
inline constexpr uint32_t kMaxEntries = kSectionSize / kEntrySize;  // 113

// A view of a table's bytes.
class TableView {
 public:
  explicit TableView(uint8_t* base) : base_(base) {}
  uint32_t Get(uint32_t entry, TableField f) const;
  void Set(uint32_t entry, TableField f, uint32_t value) const;
  // The entries of the chain from the first one: 0 for an empty table. The
  // walk follows next only while the stride, end offset and next that it
  // reads from shared memory are those of consecutive entries in the view;
  // it stops before an entry that breaks them.
  uint32_t Count() const;
  // Removes entry i of count: clears its handles and process id, and moves
  // the later entries down one slot (their offsets decrease by the stride);
  // the entry that is now last gets next 0. Closes nothing.
  void Remove(uint32_t i, uint32_t count) const;

 private:
  uint8_t* base_;
};

}  // namespace vcomm
