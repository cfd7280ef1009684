// Feeds a sequence of pieces to DrvSplWritePrinter: each piece is a 2-byte
// little-endian length followed by that many bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddi_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE job = DrvSplStartDoc(nullptr, 1);
  if (!job) return 0;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t n = data[at] | (data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    // A copy of its own, as the spooler's buffer lives only during the call.
    std::vector<uint8_t> piece(data + at, data + at + n);
    DWORD written = 0;
    DrvSplWritePrinter(job, piece.empty() ? nullptr : piece.data(), DWORD(n), &written);
    at += n;
  }
  DrvSplEndDoc(job);
  DrvSplClose(job);
  return 0;
}
