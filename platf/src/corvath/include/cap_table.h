// Multi-dimensional tables of cells inside a capability record, and the
// mappers that find a cell from its linear index.
#pragma once

#include <cstdint>

#include "cap_stream.h"

class VPCORE_API CapMapperBase {
 public:
  virtual ~CapMapperBase() = default;
  virtual bool IsValid() const = 0;
  virtual int32_t TakeError();
  // Offset of the cell from the record start; 0 no cell; -1 invalid mapper.
  virtual int32_t CellOffset(uint32_t linearIndex) const = 0;
  virtual int32_t Aux(uint32_t linearIndex) const = 0;

 protected:
  int32_t error_ = 0;
};

struct CapMapperEntry {
  int16_t low;   // keyed: the key; direct: unused
  int16_t high;  // ranges only
  int16_t aux;
  int16_t cell;
};

// Kinds 0 (direct), 1 (keyed) and 2 (ranges) share the entry store and
// differ in how an index finds its entry.
class VPCORE_API CapEntryMapper : public CapMapperBase {
 public:
  enum Kind : uint32_t { kDirect = 0, kKeyed = 1, kRanges = 2 };
  // Reads the entry count and the entries at the stream's cursor.
  CapEntryMapper(Kind kind, CapStreamBase& stream);
  ~CapEntryMapper() override;
  CapEntryMapper(const CapEntryMapper&) = delete;
  CapEntryMapper& operator=(const CapEntryMapper&) = delete;
  bool IsValid() const override { return entries_ != nullptr; }
  int32_t CellOffset(uint32_t linearIndex) const override;
  int32_t Aux(uint32_t linearIndex) const override;

 private:
  const CapMapperEntry* Lookup(uint32_t linearIndex) const;

  Kind kind_;
  uint32_t count_ = 0;
  CapMapperEntry* entries_ = nullptr;
};

class VPCORE_API CapDirectMapper : public CapEntryMapper {
 public:
  explicit CapDirectMapper(CapStreamBase& s) : CapEntryMapper(kDirect, s) {}
};
class VPCORE_API CapKeyedMapper : public CapEntryMapper {
 public:
  explicit CapKeyedMapper(CapStreamBase& s) : CapEntryMapper(kKeyed, s) {}
};
class VPCORE_API CapRangeMapper : public CapEntryMapper {
 public:
  explicit CapRangeMapper(CapStreamBase& s) : CapEntryMapper(kRanges, s) {}
};

class VPCORE_API CapTable {
 public:
  // Takes ownership of the record stream.
  explicit CapTable(CapStreamBase* stream);
  virtual ~CapTable();
  CapTable(const CapTable&) = delete;
  CapTable& operator=(const CapTable&) = delete;

  virtual bool IsValid() const;
  virtual bool Exists(const uint32_t* keys) const;
  virtual int32_t Aux(const uint32_t* keys) const;
  // Copies the cell of the key; false with no error recorded for a key
  // without a cell. The offset argument is not used.
  virtual bool Read(const uint32_t* keys, uint32_t offset, void* destination, uint32_t length);
  virtual const uint8_t* Pointer(const uint32_t* keys);
  virtual int32_t GetError() const { return error_; }
  virtual CapStreamBase* SubStream(const uint32_t* keys, uint32_t offset);

  uint32_t Dimensions() const { return dimensions_; }
  uint32_t LinearIndex(const uint32_t* keys) const;

 private:
  int32_t error_ = 0;
  uint32_t dimensions_ = 0;
  uint32_t* sizes_ = nullptr;  // D sizes, then D strides
  CapStreamBase* stream_;
  CapMapperBase* mapper_ = nullptr;
};
