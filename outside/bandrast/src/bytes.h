// Little-endian writers and bounded readers for the render-list bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bandrast {

class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : out_(out) {}
  void U8(uint8_t v) { out_[at_++] = v; }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void I16(int16_t v) { U16(uint16_t(v)); }
  void Bytes(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) out_[at_++] = data[i];
  }
  size_t Size() const { return at_; }

 private:
  uint8_t* out_;
  size_t at_ = 0;
};

// Reads stop at the end: a read past it yields 0 and marks the reader bad.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() {
    if (at_ >= size_) {
      ok_ = false;
      return 0;
    }
    return data_[at_++];
  }
  uint16_t U16() {
    const uint16_t lo = U8();
    return uint16_t(lo | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  int16_t I16() { return int16_t(U16()); }
  // The next n bytes in place, or null (and bad) when fewer remain.
  const uint8_t* Take(size_t n) {
    if (n > size_ - at_ || at_ > size_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }
  bool Ok() const { return ok_; }
  size_t Position() const { return at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

inline int16_t ReadI16(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }

}  // namespace bandrast
