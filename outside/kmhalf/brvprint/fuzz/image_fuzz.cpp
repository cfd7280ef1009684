// The image readers on arbitrary file contents: refused, or read to the end
// (or to the first corrupt row) without a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/brvprint-image-fuzz-" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string error;
  auto image = brvprint::OpenImage(path, &error);
  // Large sides are allowed by the readers; only small images are read here.
  if (image && size_t(image->Width()) * size_t(image->Height()) <= (1u << 20)) {
    const size_t stride = (size_t(image->Width()) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> rows(stride * 8);
    for (int32_t y = 0; y < image->Height(); y += 8) {
      const int32_t n = image->Height() - y < 8 ? image->Height() - y : 8;
      if (!image->ReadRows(rows.data(), n, stride)) break;
    }
  }
  std::remove(path.c_str());
  return 0;
}
