// The reader of one capability database file ("mdg" format): the whole file
// in memory, an index of typed records over it.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "cap_index.h"

// Result codes of the reader.
enum : int32_t {
  kCapOutOfMemory = -3,
  kCapRange = -4,
  kCapCannotOpen = -11,
  kCapCannotRead = -18,
  kCapBadFile = -805,
};

// Record types the system reads.
enum : uint32_t {
  kCapEscapeTable = 1,
  kCapMainRecord = 2,
  kCapPrintModeTable = 3,
  kCapSupportedMedia = 4,
  kCapGdiResTable = 5,
  kCapFraming = 6,
};

constexpr uint32_t kCapMaxFileSize = 65534;
constexpr uint32_t kCapMinFileSize = 12;

class VPCORE_API CapDatabase {
 public:
  explicit CapDatabase(const WCHAR* fileName);
  ~CapDatabase();
  CapDatabase(const CapDatabase&) = delete;
  CapDatabase& operator=(const CapDatabase&) = delete;

  bool IsValid() const;
  int32_t GetError();
  bool Read(uint32_t type, uint32_t offset, void* destination, uint32_t length);
  int64_t Size(uint32_t type) const;
  CapStreamBase* SubStream(uint32_t type, uint32_t offset);
  bool Has(uint32_t type) const;

 private:
  void Load();

  char* name_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint32_t size_ = 0;
  int32_t error_ = 0;
  CapIndex* index_ = nullptr;
};
