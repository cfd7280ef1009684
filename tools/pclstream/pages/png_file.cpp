/*
 * Streams a laid-out page into a PNG file, pulling one RGB line at a time from the page so the
 * whole picture is never held in memory. Layout must have run on the page first, because its width
 * and height are zero until then and are refused as an empty page.
 */
#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace pclpages {
namespace {

// Lets unique_ptr close the file on every return path; it is not called for a null pointer.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

bool WritePagePng(const SheetImage& page, const std::string& path, std::string* error) {
  if (page.width() == 0 || page.height() == 0) {
    *error = "empty page";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = "cannot create " + path;
    return false;
  }
  // Declared after the file, so libpng's state is destroyed before the file is closed.
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (w.png != nullptr) w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) {
    *error = "out of memory";
    return false;
  }
  // Three bytes per pixel, reused for each line.
  std::vector<uint8_t> line(page.width() * 3);
  // libpng reports failures by a jump back here; everything above outlives it.
  if (setjmp(png_jmpbuf(w.png))) {
    *error = "cannot write " + path;
    return false;
  }
  png_init_io(w.png, file.get());
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(page.width()), page.height(), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  for (uint32_t y = 0; y < page.height(); ++y) {
    page.Line(y, line.data());
    png_write_row(w.png, line.data());
  }
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace pclpages
