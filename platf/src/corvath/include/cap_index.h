// The record index of a capability file: typed records found by linear search.
#pragma once

#include <cstdint>

#include "cap_stream.h"

class VPCORE_API CapIndexBase {
 public:
  virtual ~CapIndexBase() = default;
  virtual bool IsValid() const = 0;
  virtual bool Has(uint32_t type) const = 0;
  virtual int32_t Count() const = 0;
  virtual bool GetTypes(uint32_t* types) = 0;
  virtual int64_t Size(uint32_t type) const = 0;
  virtual bool Read(uint32_t type, uint32_t offset, void* destination, uint32_t length) = 0;
  virtual const uint8_t* Pointer(uint32_t type, uint32_t offset) = 0;
  virtual CapStreamBase* SubStream(uint32_t type, uint32_t offset) = 0;
  virtual int32_t GetError() const { return error_; }

 protected:
  int32_t error_ = 0;
};

struct CapIndexEntry {
  uint32_t offset;  // from the index stream's base (file offset 12)
  uint32_t size;
  uint32_t type;
};

class VPCORE_API CapIndex : public CapIndexBase {
 public:
  // Takes ownership of the stream. A count of 0 reads the count at offset 0.
  CapIndex(CapStreamBase* stream, uint32_t count);
  ~CapIndex() override;
  CapIndex(const CapIndex&) = delete;
  CapIndex& operator=(const CapIndex&) = delete;

  bool IsValid() const override { return entries_ != nullptr; }
  bool Has(uint32_t type) const override { return Find(type) != nullptr; }
  int32_t Count() const override;
  bool GetTypes(uint32_t* types) override;
  int64_t Size(uint32_t type) const override;
  bool Read(uint32_t type, uint32_t offset, void* destination, uint32_t length) override;
  const uint8_t* Pointer(uint32_t type, uint32_t offset) override;
  CapStreamBase* SubStream(uint32_t type, uint32_t offset) override;

 private:
  const CapIndexEntry* Find(uint32_t type) const;

  CapIndexEntry* entries_ = nullptr;  // decoded from the file's entry bytes
  uint32_t count_ = 0;
  CapStreamBase* stream_;
  uint32_t entriesAt_ = 0;
};
