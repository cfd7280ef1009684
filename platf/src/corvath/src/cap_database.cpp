#include "cap_database.h"

#include <cstring>
#include <new>
#include <string>

#include <nt/file.h>
#include <plat/text.h>

namespace {

// Closes the file on every path once it was opened.
class OpenedFile {
 public:
  explicit OpenedFile(HFILE f) : f_(f) {}
  ~OpenedFile() {
    if (f_ != HFILE_ERROR) _lclose(f_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  HFILE get() const { return f_; }

 private:
  HFILE f_;
};

}  // namespace

CapDatabase::CapDatabase(const WCHAR* fileName) {
  std::string narrow = plat::WideToAnsi(plat::WideView(fileName));
  name_ = new (std::nothrow) char[narrow.size() + 1];
  if (!name_) {
    error_ = kCapOutOfMemory;
    return;
  }
  std::memcpy(name_, narrow.c_str(), narrow.size() + 1);
  Load();
}

void CapDatabase::Load() {
  OFSTRUCT info{};
  OpenedFile file(OpenFile(name_, &info, OF_READ));
  if (file.get() == HFILE_ERROR) {
    error_ = kCapCannotOpen;
    return;
  }
  LONG size = _llseek(file.get(), 0, 2);
  if (size < static_cast<LONG>(kCapMinFileSize) || size > static_cast<LONG>(kCapMaxFileSize)) {
    error_ = kCapBadFile;
    return;
  }
  size_ = static_cast<uint32_t>(size);
  buffer_ = new (std::nothrow) uint8_t[size_];
  if (!buffer_) {
    error_ = kCapOutOfMemory;
    return;
  }
  if (_llseek(file.get(), 0, 0) != 0 || _lread(file.get(), buffer_, size_) != size_) {
    error_ = kCapCannotRead;
    return;
  }
  if (std::memcmp(buffer_, "mdg\0", 4) != 0) {
    error_ = kCapBadFile;
    return;
  }
  auto* stream = new (std::nothrow) CapMemoryStream(buffer_, buffer_ + size_, buffer_ + 12);
  if (!stream) {
    error_ = kCapOutOfMemory;
    return;
  }
  index_ = new (std::nothrow) CapIndex(stream, 0);
  if (!index_) {
    delete stream;
    error_ = kCapOutOfMemory;
  }
}

CapDatabase::~CapDatabase() {
  delete index_;
  delete[] buffer_;
  delete[] name_;
}

bool CapDatabase::IsValid() const { return error_ == 0 && index_ && index_->IsValid(); }

int32_t CapDatabase::GetError() {
  if (index_) error_ = index_->GetError();
  return error_;
}

bool CapDatabase::Read(uint32_t type, uint32_t offset, void* destination, uint32_t length) {
  return index_ && index_->Read(type, offset, destination, length);
}

int64_t CapDatabase::Size(uint32_t type) const { return index_ ? index_->Size(type) : -1; }

CapStreamBase* CapDatabase::SubStream(uint32_t type, uint32_t offset) {
  return index_ ? index_->SubStream(type, offset) : nullptr;
}

bool CapDatabase::Has(uint32_t type) const { return index_ && index_->Has(type); }
