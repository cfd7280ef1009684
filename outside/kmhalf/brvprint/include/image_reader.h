// Images read row by row, so a page's image never has to be held whole:
// PNG (through libpng) and binary PPM/PGM. Rows come out as 24-bit pixels in
// the byte order of the device layer's images (blue, green, red), alpha laid
// onto white paper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brvprint {

class ImageReader {
 public:
  virtual ~ImageReader() = default;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Reads the next `count` rows into `out`, each `stride` bytes apart (at
  // least 3 x width). False with Error() set when the data are corrupt or
  // end early; rows past the last one are a caller's mistake and fail too.
  virtual bool ReadRows(uint8_t* out, int32_t count, size_t stride) = 0;
  const std::string& Error() const { return error_; }

 protected:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string error_;
};

// Images larger than this in either direction are refused: one row of the
// widest, at 16 bits a sample with alpha, stays within 8 MiB.
inline constexpr int32_t kMaxImageSide = 1 << 20;
// An interlaced PNG is decoded whole before its first row; larger ones are
// refused when they are opened, before any job starts.
inline constexpr uint64_t kMaxInterlacedBytes = 256ull << 20;

// Opens a file by its signature ("\x89PNG", "P6", "P5"); nullptr with
// *error set when it is missing, of another kind, or its header is bad.
std::unique_ptr<ImageReader> OpenImage(const std::string& path, std::string* error);

std::unique_ptr<ImageReader> OpenPng(const std::string& path, std::string* error);
std::unique_ptr<ImageReader> OpenPnm(const std::string& path, std::string* error);

}  // namespace brvprint
