/*
 * Appends data to a buffer or only counts it: used_ advances either way, so measuring and writing
 * agree when both make the same calls in the same order.
 */
#include "pack.h"

#include <cstring>

namespace plat::spool {

WCHAR* Packer::Raw(std::u16string_view s) {
  used_ = (used_ + 1) & ~size_t(1);
  WCHAR* at = buf_ ? reinterpret_cast<WCHAR*>(buf_ + used_) : nullptr;
  if (at && !s.empty()) std::memcpy(at, s.data(), s.size() * sizeof(WCHAR));
  used_ += s.size() * sizeof(WCHAR);
  return at;
}

WCHAR* Packer::Text(std::u16string_view s) {
  WCHAR* at = Raw(s);
  if (buf_) std::memset(buf_ + used_, 0, sizeof(WCHAR));
  used_ += sizeof(WCHAR);
  return at;
}

void* Packer::Bytes(const std::vector<uint8_t>& b) {
  if (b.empty()) return nullptr;
  // Rounds the offset up to a multiple of 8: 13 becomes 16.
  used_ = (used_ + 7) & ~size_t(7);
  void* at = buf_ ? buf_ + used_ : nullptr;
  if (at) std::memcpy(at, b.data(), b.size());
  used_ += b.size();
  return at;
}

}  // namespace plat::spool
