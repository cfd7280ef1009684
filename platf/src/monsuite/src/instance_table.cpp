/*
 * Keeps a table of monitor windows, their model codes and a pending text in a named shared memory
 * block, so that one process can find and message another's monitor. A window word of 0 marks a
 * free entry, and a separate byte counts the used ones. Open must succeed first; until then
 * lookups find nothing and Add reports a full table. PostToModel leaves a text in the entry and
 * TakeText collects it.
 */
#include "instance_table.h"

#include <cstring>

#include <csshmem.h>

namespace statmon {
namespace {

LONG ZeroTable(CSSharedMemBlock*, unsigned char* data) {
  // All zeros is a valid empty table: every entry is free and the count is 0.
  std::memset(data, 0, InstanceTable::kDataSize);
  return 0;
}

// The block of a table released with monitors registered: the mapping stays
// for the rest of the process's life (one is enough to keep the data).
std::unique_ptr<CSSharedMemBlock>& KeptBlock() {
  static std::unique_ptr<CSSharedMemBlock> kept;
  return kept;
}

HWND WindowOfWord(uint32_t word) { return static_cast<HWND>(UlongToHandle(word)); }

}  // namespace

InstanceTable::InstanceTable() = default;

InstanceTable::~InstanceTable() { Release(); }

bool InstanceTable::Open() {
  Release();
  auto block = std::make_unique<CSSharedMemBlock>();
  ULONG created = 0;
  if (block->Allocate(kBlockName, kDataSize, ZeroTable, 0, &created) != 0) return false;
  unsigned char* data = block->Lock();
  if (!data) return false;
  // The members are set only after both steps have worked, so a failed Open leaves the table
  // closed.
  block_ = std::move(block);
  data_ = data;
  // A holder that died mid-update may have left the count off: recount.
  uint8_t live = 0;
  for (size_t i = 0; i < kEntries; ++i) {
    const uint32_t window = Word(i * kEntrySize);
    if (window == 0) continue;
    // An entry whose window no longer exists is cleared, which makes its place free for Add.
    if (IsWindow(WindowOfWord(window)))
      ++live;
    else
      ClearEntry(i);
  }
  data_[kCountOffset] = live;
  return true;
}

void InstanceTable::Release() {
  if (!block_) return;
  // Read before Unlock, because the data must not be touched afterwards.
  const bool empty = data_[kCountOffset] == 0;
  block_->Unlock();
  data_ = nullptr;
  // An empty table needs no keeping, so the kept block is dropped. Otherwise the first block
  // released is kept and later ones are simply closed.
  if (empty)
    KeptBlock().reset();
  else if (!KeptBlock())
    KeptBlock() = std::move(block_);
  block_.reset();
}

int32_t InstanceTable::Add(HWND window, int32_t modelCode) {
  if (!data_ || data_[kCountOffset] >= kEntries) return kTableFull;
  for (size_t i = 0; i < kEntries; ++i) {
    if (Word(i * kEntrySize) != 0) continue;
    // Window handles have only 32 significant bits, so one word holds them in 64-bit processes
    // too.
    SetWord(i * kEntrySize, HandleToUlong(window));
    SetWord(i * kEntrySize + kModelOffset, static_cast<uint32_t>(modelCode));
    SetText(i, {});
    ++data_[kCountOffset];
    return kTableOk;
  }
  return kTableFull;
}

void InstanceTable::Remove(int32_t modelCode) {
  const uint8_t i = FindModel(modelCode);
  if (i == kNotFound) return;
  ClearEntry(i);
  // The test keeps a count of 0 from wrapping to 255, which would make Add see a full table.
  if (data_[kCountOffset] > 0) --data_[kCountOffset];
}

uint8_t InstanceTable::FindModel(int32_t modelCode) const {
  if (!data_) return kNotFound;
  // A free entry has no model, also for model code 0.
  for (size_t i = 0; i < kEntries; ++i)
    if (Word(i * kEntrySize) != 0 && static_cast<int32_t>(Word(i * kEntrySize + kModelOffset)) == modelCode)
      return static_cast<uint8_t>(i);
  return kNotFound;
}

HWND InstanceTable::WindowOf(int32_t modelCode) const {
  const uint8_t i = FindModel(modelCode);
  return i == kNotFound ? nullptr : WindowOfWord(Word(i * kEntrySize));
}

int32_t InstanceTable::PostToModel(int32_t modelCode, UINT message, std::u16string_view text, WPARAM wParam) {
  const uint8_t i = FindModel(modelCode);
  if (i == kNotFound) return kTableNoEntry;
  // The text is written before the message is posted, so it is there when the receiver handles it.
  // An empty text leaves an earlier one in place.
  if (!text.empty()) SetText(i, text);
  PostMessageW(WindowOfWord(Word(i * kEntrySize)), message, wParam, 0);
  return kTableOk;
}

// Hands out a text once: it is cleared after reading. If there is none, `text` is left unchanged.
bool InstanceTable::TakeText(int32_t modelCode, std::u16string& text) {
  const uint8_t i = FindModel(modelCode);
  if (i == kNotFound) return false;
  const unsigned char* at = data_ + i * kEntrySize + kTextOffset;
  std::u16string found;
  // The limit matters for a text that fills all kTextChars, which has no zero after it within that
  // range.
  for (size_t c = 0; c < kTextChars; ++c) {
    const char16_t ch = static_cast<char16_t>(at[2 * c] | at[2 * c + 1] << 8);
    if (ch == 0) break;
    found += ch;
  }
  if (found.empty()) return false;
  text = std::move(found);
  SetText(i, {});
  return true;
}

HWND InstanceTable::FirstWindow() {
  walk_ = 0;
  return NextWindow();
}

HWND InstanceTable::NextWindow() {
  for (; data_ && walk_ < kEntries; ++walk_) {
    const uint32_t window = Word(walk_ * kEntrySize);
    if (window != 0) {
      // Steps past the entry before returning, or the next call would give the same window again.
      ++walk_;
      return WindowOfWord(window);
    }
  }
  return nullptr;
}

uint8_t InstanceTable::Count() const { return data_ ? data_[kCountOffset] : 0; }

// Reads the low byte first, whatever the alignment: bytes 02 01 00 00 give 0x0102. SetWord writes
// the same order.
uint32_t InstanceTable::Word(size_t offset) const {
  const unsigned char* p = data_ + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void InstanceTable::SetWord(size_t offset, uint32_t value) {
  unsigned char* p = data_ + offset;
  for (int b = 0; b < 4; ++b) p[b] = static_cast<unsigned char>(value >> (8 * b));
}

void InstanceTable::SetText(size_t entry, std::u16string_view text) {
  unsigned char* at = data_ + entry * kEntrySize + kTextOffset;
  // The whole field is zeroed first, so nothing of a longer earlier text remains behind a shorter
  // one.
  std::memset(at, 0, kEntrySize - kTextOffset);
  // Text beyond kTextChars is silently cut.
  const size_t n = text.size() < kTextChars ? text.size() : kTextChars;
  for (size_t c = 0; c < n; ++c) {
    at[2 * c] = static_cast<unsigned char>(text[c]);
    at[2 * c + 1] = static_cast<unsigned char>(text[c] >> 8);
  }
}

// Leaves the count alone: Remove lowers it afterwards, and Open sets it from its recount.
void InstanceTable::ClearEntry(size_t entry) {
  SetWord(entry * kEntrySize, 0);
  SetWord(entry * kEntrySize + kModelOffset, 0);
  SetText(entry, {});
}

}  // namespace statmon
