// The machine-wide table of running monitors: one entry per model code in
// the shared block "MsuiInst_Ice", held under its mutex from Open to
// Release. Data area, little-endian, no padding:
//   264 * i      window handle of entry i (0: free), i = 0..19
//   264 * i + 4  model code (signed; 0 when free)
//   264 * i + 8  text: UTF-16, NUL-terminated, at most 127 characters
//   5280         count of used entries
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nt/user.h>

class CSSharedMemBlock;

namespace statmon {

enum TableResult : int32_t {
  kTableOk = 0,
  kTableFull = -2,     // 20 monitors are registered
  kTableNoEntry = -3,  // the model code has no entry
};

class InstanceTable {
 public:
  static constexpr char16_t kBlockName[] = u"MsuiInst_Ice";
  static constexpr size_t kEntries = 20;
  static constexpr size_t kEntrySize = 264;
  static constexpr size_t kModelOffset = 4;
  static constexpr size_t kTextOffset = 8;
  static constexpr size_t kTextChars = 127;  // longer texts are cut
  static constexpr size_t kCountOffset = kEntries * kEntrySize;
  static constexpr size_t kDataSize = kCountOffset + 1;
  static constexpr uint8_t kNotFound = 255;

  InstanceTable();
  ~InstanceTable();  // releases
  InstanceTable(const InstanceTable&) = delete;
  InstanceTable& operator=(const InstanceTable&) = delete;

  // Maps and locks the block (waiting without limit), then clears the
  // entries whose window is gone and sets the count to the live entries.
  // False when the block cannot be had: the table is then not valid.
  bool Open();
  // Unlocks. A table left with entries keeps this process's mapping for the
  // rest of its life, so the data outlive the call; an empty one is closed.
  void Release();
  bool IsValid() const { return data_ != nullptr; }

  int32_t Add(HWND window, int32_t modelCode);  // kTableOk or kTableFull
  // Clears the model's entry; a model without one changes nothing.
  void Remove(int32_t modelCode);
  uint8_t FindModel(int32_t modelCode) const;  // index or kNotFound
  bool HasModel(int32_t modelCode) const { return FindModel(modelCode) != kNotFound; }
  HWND WindowOf(int32_t modelCode) const;
  // A non-empty text replaces the entry's; then the message goes to the
  // entry's window (lParam 0). kTableOk or kTableNoEntry.
  int32_t PostToModel(int32_t modelCode, UINT message, std::u16string_view text, WPARAM wParam);
  // The entry's text, emptied; false when the model has none or it is empty.
  bool TakeText(int32_t modelCode, std::u16string& text);
  // The registered windows in index order; 0 at the end.
  HWND FirstWindow();
  HWND NextWindow();
  uint8_t Count() const;  // 0 when not locked

 private:
  uint32_t Word(size_t offset) const;
  void SetWord(size_t offset, uint32_t value);
  void SetText(size_t entry, std::u16string_view text);
  void ClearEntry(size_t entry);

  std::unique_ptr<CSSharedMemBlock> block_;
  unsigned char* data_ = nullptr;
  size_t walk_ = 0;
};

}  // namespace statmon
