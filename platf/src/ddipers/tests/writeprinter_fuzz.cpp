// Feeds a sequence of pieces to DrvSplWritePrinter: each piece is a 2-byte
// little-endian length followed by that many bytes. A device layer that
// accepts everything lets the mapping run to its device calls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddi_device16.h"
#include "ddi_hooks.h"
#include "ddi_seams.h"

namespace {

struct QuietSeams : ddi::DdiSeams {
  void ReportError(LONG, const WCHAR*) override {}
};

struct AcceptingDevice : ddi::Device16 {
  int Output(DeviceContext*, int, int count, const QZPOINT* pts, void*, void*, const DRAWMODE*, const QZRECT*,
             const _tagQZPENSTYLE* style) override {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += pts[i].x;
    if (style) sum += style->lengths[style->entries ? style->entries - 1 : 0];
    return sum != 12345;
  }
  int StretchDIBitsWin16(DeviceContext*, int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                         int16_t, const void*, const DdiBitmapInfo*, void*, uint32_t, void*, const DRAWMODE*,
                         const QZRECT*, int) override {
    return 1;
  }
  uint32_t RealizeObject(DeviceContext*, int, const void*, void*, int) override { return 16; }
  int NTTextOut(DeviceContext*, const uint8_t*, OURCLIPOBJ*) override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSeams seams;
  static AcceptingDevice device;
  ddi::DdiInstallSeams(&seams, &device);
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
