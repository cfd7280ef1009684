// Feeds arbitrary bytes to IppOpen as a capture file and reads every row.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nt/kernel.h>
#include <plat/root.h>

#include "ippimage.h"

namespace {

// One scratch machine root for the whole run, removed at exit.
struct ScratchRoot {
  // Left empty when setup fails, which makes EnsureRoot return false and each input be skipped.
  std::string path;
  ScratchRoot() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ipp-fuzz-XXXXXX";
    if (const char* dir = mkdtemp(pattern); dir && plat::root::Use(dir)) path = dir;
  }
  ~ScratchRoot() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

bool EnsureRoot() {
  static const ScratchRoot root;
  return !root.path.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!EnsureRoot()) return 0;
  OFSTRUCT info{};
  // OF_CREATE truncates, so no bytes of a longer earlier input remain.
  const HFILE f = OpenFile("C:\\fuzz.ipp", &info, OF_CREATE | OF_WRITE);
  if (f == HFILE_ERROR) return 0;
  if (size) _lwrite(f, reinterpret_cast<const char*>(data), static_cast<UINT>(size));
  _lclose(f);
  // Covers both ways of reading, whole in memory and through a strip.
  for (int32_t strip : {0, 1}) {
    IppImage* im = IppOpen("C:\\fuzz.ipp", strip);
    if (!im) continue;
    const uint32_t rows = IppRowGroups(im) * IppYRatio(im);
    // The cap bounds the time spent on tall images.
    for (uint32_t row = 0; row < rows && row < 4096; ++row)
      for (uint32_t p = 0; p < IppPlaneCount(im); ++p)
        for (uint32_t b = 0; b < IppPlaneBitRows(im, p); ++b) {
          // Volatile keeps the read of the row's last byte from being optimised away.
          volatile const uint8_t* r = IppRow(im, row, p, b);
          if (r && IppPlaneRowBytes(im, p)) (void)r[IppPlaneRowBytes(im, p) - 1];
        }
    IppFree(im);
  }
  return 0;
}
