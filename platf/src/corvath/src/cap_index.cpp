#include "cap_index.h"

#include <new>

#include "cap_database.h"
#include "le_bytes.h"

CapIndex::CapIndex(CapStreamBase* stream, uint32_t count) : count_(count), stream_(stream) {
  if (!stream_) {
    error_ = kCapRange;
    return;
  }
  if (!stream_->Open()) {
    error_ = stream_->TakeError();
    return;
  }
  if (count_ == 0) {
    stream_->Seek(0);
    if (!stream_->ReadU32(&count_)) {
      error_ = stream_->TakeError();
      stream_->Close();
      return;
    }
    entriesAt_ = 4;
  }
  // The entries are decoded once; the whole range must lie in the image
  // before anything is allocated for it.
  uint64_t bytes = uint64_t(count_) * 12;
  uint8_t probe;
  if (uint64_t(entriesAt_) + bytes > UINT32_MAX ||
      (bytes && !stream_->Read(static_cast<uint32_t>(entriesAt_ + bytes - 1), &probe, 1))) {
    stream_->TakeError();
    error_ = kCapRange;
    stream_->Close();
    return;
  }
  entries_ = new (std::nothrow) CapIndexEntry[count_ ? count_ : 1];
  if (!entries_) {
    error_ = kCapOutOfMemory;
    stream_->Close();
    return;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    uint8_t e[12];
    stream_->Read(entriesAt_ + 12 * i, e, sizeof e);  // inside: checked above
    entries_[i] = {le::U32(e), le::U32(e + 4), le::U32(e + 8)};
  }
  // A record body that leaves the image means a cut or damaged file: refused
  // whole here, so no query is answered from the part that survived.
  for (uint32_t i = 0; i < count_; ++i) {
    const CapIndexEntry& e = entries_[i];
    const uint64_t last = uint64_t(e.offset) + e.size - 1;
    if (e.size && (last > UINT32_MAX || !stream_->Read(static_cast<uint32_t>(last), &probe, 1))) {
      stream_->TakeError();
      delete[] entries_;
      entries_ = nullptr;
      error_ = kCapBadFile;
      break;
    }
  }
  stream_->Close();
}

CapIndex::~CapIndex() {
  delete[] entries_;
  delete stream_;
}

const CapIndexEntry* CapIndex::Find(uint32_t type) const {
  if (!entries_) return nullptr;
  for (uint32_t i = 0; i < count_; ++i)
    if (entries_[i].type == type) return &entries_[i];
  return nullptr;
}

int32_t CapIndex::Count() const { return entries_ ? static_cast<int32_t>(count_) : -1; }

bool CapIndex::GetTypes(uint32_t* types) {
  if (!types) {
    error_ = kCapRange;
    return false;
  }
  for (uint32_t i = 0; entries_ && i < count_; ++i) types[i] = entries_[i].type;
  return true;
}

int64_t CapIndex::Size(uint32_t type) const {
  if (!entries_) return -1;
  const CapIndexEntry* e = Find(type);
  return e ? e->size : 0;
}

bool CapIndex::Read(uint32_t type, uint32_t offset, void* destination, uint32_t length) {
  if (!destination) {
    error_ = kCapRange;
    return false;
  }
  const CapIndexEntry* e = Find(type);
  if (!e) return false;
  uint64_t at = uint64_t(e->offset) + offset;
  if (at > UINT32_MAX || !stream_->Read(static_cast<uint32_t>(at), destination, length)) {
    error_ = kCapRange;
    stream_->TakeError();
    return false;
  }
  return true;
}

const uint8_t* CapIndex::Pointer(uint32_t type, uint32_t offset) {
  const CapIndexEntry* e = Find(type);
  if (!e) return nullptr;
  uint64_t at = uint64_t(e->offset) + offset;
  const uint8_t* p = at > UINT32_MAX ? nullptr : stream_->Pointer(static_cast<uint32_t>(at));
  if (!p) {
    error_ = kCapRange;
    stream_->TakeError();
  }
  return p;
}

CapStreamBase* CapIndex::SubStream(uint32_t type, uint32_t offset) {
  const CapIndexEntry* e = Find(type);
  if (!e) return nullptr;
  uint64_t at = uint64_t(e->offset) + offset;
  return stream_->SubStream(at > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(at));
}
