// Corrupted spool data played back: byte 0 picks the band format and the
// orientation, the last four bytes give the locator's offset, the bytes
// between are the spool file. Whatever they hold, opening and rendering end
// with a result code and stay inside the band.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <nt/file.h>
#include <nt/sync.h>
#include <plat/testing.h>

#include "bandrast.h"
#include "../tests/fake_driver.h"

using namespace bandrast_test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::testing::TempRoot root;
  if (size < 5) return 0;
  const uintptr_t renderers[] = {0, 4, 10, 15};
  const uintptr_t renderer = renderers[data[0] & 3];
  const bool rotated = (data[0] & 4) != 0;
  const uint32_t offset = uint32_t(data[size - 4]) | (uint32_t(data[size - 3]) << 8) |
                          (uint32_t(data[size - 2]) << 16) | (uint32_t(data[size - 1]) << 24);
  FakeDriver driver;
  driver.playbackLimit = 1u << 22;
  DWORD written = 0;
  WriteFile(driver.spool, data + 1, DWORD(size - 5), &written, nullptr);
  const PAGESTUFFtag page = MakePage(FormatOf(renderer), 64, 48, 16, rotated);
  Playback playback(driver, page, renderer, offset);
  if (playback.Open() != 0) {
    if (playback.Open() > 0) __builtin_trap();
    return 0;
  }
  const int width = rotated ? 48 : 64;
  for (int band = page.bands; band >= 1; --band) {
    Band b(FormatOf(renderer), width, page.bandHeight);
    const size_t bytes = b.bits.size();
    const int16_t r = playback.RenderBand(band, b);
    if (r > 1 || b.bits.size() != bytes) __builtin_trap();
    RLCompact(&driver, playback.Handle(), 1u << 20);
  }
  return 0;
}
