// photogen OUT.png WIDTH HEIGHT: writes the sample photo.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "photo_synth.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: photogen OUT.png WIDTH HEIGHT\n");
    return 2;
  }
  const long w = std::strtol(argv[2], nullptr, 10), h = std::strtol(argv[3], nullptr, 10);
  // strtol gives 0 for text without a number and the limit of long on overflow; this check turns
  // both away before the sides are narrowed to int32_t.
  if (w < 1 || h < 1 || w > 20000 || h > 20000) {
    std::fprintf(stderr, "photogen: sides are 1 to 20000 pixels\n");
    return 2;
  }
  std::string error;
  if (!samples::WritePhotoPng(argv[1], int32_t(w), int32_t(h), 9, &error)) {
    std::fprintf(stderr, "photogen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
