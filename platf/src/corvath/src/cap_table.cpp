#include "cap_table.h"

#include <new>

#include "cap_database.h"
#include "le_bytes.h"

int32_t CapMapperBase::TakeError() {
  int32_t e = error_;
  error_ = 0;
  return e;
}

CapEntryMapper::CapEntryMapper(Kind kind, CapStreamBase& stream) : kind_(kind) {
  if (!stream.ReadU32(&count_)) {
    error_ = stream.TakeError();
    return;
  }
  const uint32_t width = kind == kDirect ? 4 : kind == kKeyed ? 6 : 8;
  const uint64_t bytes = uint64_t(count_) * width;
  const uint32_t at = stream.Cursor();
  uint8_t probe;
  // The whole entry range must be inside the record before it is allocated.
  if (uint64_t(at) + bytes > UINT32_MAX || (bytes && !stream.Read(static_cast<uint32_t>(at + bytes - 1), &probe, 1))) {
    stream.TakeError();
    error_ = kCapRange;
    return;
  }
  entries_ = new (std::nothrow) CapMapperEntry[count_ ? count_ : 1];
  if (!entries_) {
    error_ = kCapOutOfMemory;
    return;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    uint8_t e[8];
    stream.Read(at + i * width, e, width);
    CapMapperEntry& m = entries_[i];
    switch (kind) {
      case kDirect: m = {0, 0, le::I16(e), le::I16(e + 2)}; break;
      case kKeyed: m = {le::I16(e), 0, le::I16(e + 2), le::I16(e + 4)}; break;
      case kRanges: m = {le::I16(e), le::I16(e + 2), le::I16(e + 4), le::I16(e + 6)}; break;
    }
  }
  stream.Seek(static_cast<uint32_t>(at + bytes));
}

CapEntryMapper::~CapEntryMapper() { delete[] entries_; }

const CapMapperEntry* CapEntryMapper::Lookup(uint32_t index) const {
  switch (kind_) {
    case kDirect:
      return index < count_ ? &entries_[index] : nullptr;
    case kKeyed:
      for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i].low == static_cast<int64_t>(index)) return &entries_[i];
      return nullptr;
    case kRanges:
      for (uint32_t i = 0; i < count_ && entries_[i].low <= static_cast<int64_t>(index); ++i)
        if (static_cast<int64_t>(index) <= entries_[i].high) return &entries_[i];
      return nullptr;
  }
  return nullptr;
}

int32_t CapEntryMapper::CellOffset(uint32_t index) const {
  if (!entries_) return -1;
  const CapMapperEntry* e = Lookup(index);
  return e ? e->cell : 0;
}

int32_t CapEntryMapper::Aux(uint32_t index) const {
  if (!entries_) return -1;
  const CapMapperEntry* e = Lookup(index);
  return e ? e->aux : 0;
}

CapTable::CapTable(CapStreamBase* stream) : stream_(stream) {
  if (!stream_ || !stream_->Open()) {
    error_ = stream_ ? stream_->TakeError() : kCapRange;
    return;
  }
  stream_->Seek(0);
  if (!stream_->ReadU32(&dimensions_)) {
    error_ = stream_->TakeError();
    dimensions_ = 0;
    stream_->Close();
    return;
  }
  // The sizes must be in the record before room is made for them.
  uint8_t probe;
  if (dimensions_ > (UINT32_MAX - 4) / 4 ||
      (dimensions_ && !stream_->Read(4 + 4 * dimensions_ - 1, &probe, 1))) {
    error_ = kCapRange;
    stream_->TakeError();
    stream_->Close();
    return;
  }
  sizes_ = new (std::nothrow) uint32_t[2 * size_t(dimensions_) + 1];
  if (!sizes_) {
    error_ = kCapOutOfMemory;
    stream_->Close();
    return;
  }
  for (uint32_t i = 0; i < dimensions_; ++i) stream_->ReadU32(&sizes_[i]);
  uint32_t stride = 1;  // products wrap like the stored 32-bit values
  for (uint32_t i = dimensions_; i-- > 0;) {
    sizes_[dimensions_ + i] = stride;
    stride *= sizes_[i];
  }
  uint32_t kind = 0;
  if (!stream_->ReadU32(&kind)) {
    error_ = stream_->TakeError();
  } else if (kind <= CapEntryMapper::kRanges) {
    mapper_ = new (std::nothrow) CapEntryMapper(static_cast<CapEntryMapper::Kind>(kind), *stream_);
    if (!mapper_) error_ = kCapOutOfMemory;
    else if (!mapper_->IsValid()) error_ = mapper_->TakeError();
  }
  stream_->Close();
}

CapTable::~CapTable() {
  delete mapper_;
  delete stream_;
  delete[] sizes_;
}

bool CapTable::IsValid() const { return sizes_ && mapper_ && mapper_->IsValid(); }

uint32_t CapTable::LinearIndex(const uint32_t* keys) const {
  uint32_t index = 0;
  for (uint32_t i = 0; sizes_ && i < dimensions_; ++i) index += keys[i] * sizes_[dimensions_ + i];
  return index;
}

bool CapTable::Exists(const uint32_t* keys) const {
  return mapper_ && mapper_->CellOffset(LinearIndex(keys)) != -1;
}

int32_t CapTable::Aux(const uint32_t* keys) const { return mapper_ ? mapper_->Aux(LinearIndex(keys)) : -1; }

bool CapTable::Read(const uint32_t* keys, uint32_t, void* destination, uint32_t length) {
  if (!mapper_) return false;
  int32_t cell = mapper_->CellOffset(LinearIndex(keys));
  if (cell == 0) return false;
  if (cell == -1) {
    error_ = mapper_->TakeError();
    return false;
  }
  // A negative cell offset points before the record: out of range.
  bool ok = cell > 0 && stream_->Read(static_cast<uint32_t>(cell), destination, length);
  int32_t e = stream_->TakeError();
  error_ = ok ? 0 : (e ? e : kCapRange);
  return ok;
}

const uint8_t* CapTable::Pointer(const uint32_t* keys) {
  int32_t cell = mapper_ ? mapper_->CellOffset(LinearIndex(keys)) : -1;
  if (cell <= 0) return nullptr;
  const uint8_t* p = stream_->Pointer(static_cast<uint32_t>(cell));
  if (!p) error_ = stream_->TakeError();
  return p;
}

CapStreamBase* CapTable::SubStream(const uint32_t* keys, uint32_t offset) {
  int32_t cell = mapper_ ? mapper_->CellOffset(LinearIndex(keys)) : -1;
  if (cell <= 0) return nullptr;
  return stream_->SubStream(static_cast<uint32_t>(cell) + offset);
}
