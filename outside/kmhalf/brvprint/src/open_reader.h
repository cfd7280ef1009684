// The opening common to the readers: the file, then the reader's own header
// checks.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image_reader.h"

namespace brvprint {

template <typename Reader>
std::unique_ptr<ImageReader> OpenWith(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Rows are read one at a time: a large buffer spares a system call each.
  // The stream only takes a size with a buffer of the caller's, which the
  // reader keeps until it has closed the file.
  constexpr size_t kReadBuffer = 256 * 1024;
  auto buffer = std::make_unique<char[]>(kReadBuffer);
  std::setvbuf(f, buffer.get(), _IOFBF, kReadBuffer);
  auto reader = std::make_unique<Reader>(f, path, std::move(buffer));
  if (!reader->Start()) {
    *error = reader->Error();
    return nullptr;
  }
  return reader;
}

}  // namespace brvprint
