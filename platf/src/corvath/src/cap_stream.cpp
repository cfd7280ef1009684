#include "cap_stream.h"

#include <cstring>
#include <new>

#include "cap_database.h"

const uint8_t* CapStreamBase::Pointer(uint32_t) { return nullptr; }

int32_t CapStreamBase::TakeError() {
  int32_t e = error_;
  error_ = 0;
  return e;
}

bool CapStreamBase::ReadAtCursor(uint32_t width, uint8_t* bytes) {
  uint32_t align = width < maxAlignment_ ? width : maxAlignment_;
  if (align > 1 && cursor_ % align) cursor_ += align - cursor_ % align;
  if (!Read(cursor_, bytes, width)) return false;
  cursor_ += width;
  return true;
}

bool CapStreamBase::ReadU8(uint8_t* out) { return ReadAtCursor(1, out); }

bool CapStreamBase::ReadU16(uint16_t* out) {
  uint8_t b[2];
  if (!ReadAtCursor(2, b)) return false;
  *out = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool CapStreamBase::ReadU32(uint32_t* out) {
  uint8_t b[4];
  if (!ReadAtCursor(4, b)) return false;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

CapMemoryStream::CapMemoryStream(const uint8_t* begin, const uint8_t* end, const uint8_t* base)
    : begin_(begin), end_(end), base_(base) {
  if (base_ && (base_ < begin_ || base_ >= end_)) error_ = kCapRange;
}

bool CapMemoryStream::Readable(uint32_t offset, uint64_t length) const {
  if (!base_ || base_ < begin_ || base_ > end_) return false;
  uint64_t start = uint64_t(base_ - begin_) + offset;
  return start + length <= uint64_t(end_ - begin_);
}

const uint8_t* CapMemoryStream::Pointer(uint32_t offset) {
  if (!Readable(offset, 1)) {
    error_ = kCapRange;
    return nullptr;
  }
  return base_ + offset;
}

bool CapMemoryStream::Read(uint32_t offset, void* destination, uint32_t length) {
  if (!destination || !Readable(offset, length)) {
    error_ = kCapRange;
    return false;
  }
  std::memcpy(destination, base_ + offset, length);
  return true;
}

CapStreamBase* CapMemoryStream::SubStream(uint32_t offset) {
  const uint8_t* base = Readable(offset, 1) ? base_ + offset : nullptr;
  auto* s = new (std::nothrow) CapMemoryStream(begin_, end_, base);
  if (s && !base) s->error_ = kCapRange;
  return s;
}
