// Lays information records out in a caller's buffer: the records first, then
// their strings and DEVMODEs. A first pass only measures (no buffer), so a
// buffer that is too small is left untouched.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nt/base.h>

namespace plat::spool {

class Packer {
 public:
  // `records`: the bytes of the fixed records at the start of the buffer.
  Packer(uint8_t* buffer, size_t records) : buf_(buffer), used_(records) {}

  // A NUL-terminated copy of the text (null when the buffer is only measured).
  WCHAR* Text(std::u16string_view s);
  // A copy of a multi-string that brings its own final NULs.
  WCHAR* Raw(std::u16string_view s);
  // A copy of the bytes, 8-byte aligned; null for none.
  void* Bytes(const std::vector<uint8_t>& b);

  size_t used() const { return used_; }

 private:
  uint8_t* buf_;
  size_t used_;
};

// Runs `fill` (which takes a Packer and the record area, or null) once to
// measure and, when the result fits `size`, once more to write. Sets
// *needed; false with ERROR_INSUFFICIENT_BUFFER when it does not fit.
template <typename Fill>
bool PackInto(uint8_t* buffer, DWORD size, size_t records, DWORD* needed, Fill&& fill) {
  Packer measure(nullptr, records);
  fill(measure, static_cast<uint8_t*>(nullptr));
  if (needed) *needed = DWORD(measure.used());
  if (measure.used() > size || (!buffer && measure.used() > 0)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  if (!buffer) return true;  // nothing to write
  Packer write(buffer, records);
  fill(write, buffer);
  return true;
}

}  // namespace plat::spool
