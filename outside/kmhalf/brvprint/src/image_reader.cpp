// Opening an image by its signature rather than its name.
#include "image_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brvprint {

std::unique_ptr<ImageReader> OpenImage(const std::string& path, std::string* error) {
  struct stat st {};
  // Checked before opening, since fopen can succeed on a directory and only the read would then
  // fail.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = path + ": is a directory";
    return nullptr;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  unsigned char head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The count keeps short files from matching on the zeroed bytes: PNG needs all eight, the others
  // two. The handle is closed by now, so the readers get the path.
  if (n == 8 && std::memcmp(head, kPng, 8) == 0) return OpenPng(path, error);
  if (n >= 2 && head[0] == 'P' && (head[1] == '6' || head[1] == '5')) return OpenPnm(path, error);
  *error = path + ": not a PNG, PPM or PGM image";
  return nullptr;
}

}  // namespace brvprint
