/*
 * Makes image files for the tests and reads files back. WritePng turns a PngSpec into a PNG
 * through libpng, while WriteFile and ReadFile move raw bytes, so a test can write a PNG, read it,
 * damage it and write it again. The functions share no state beyond the paths.
 */
#include "image_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <png.h>

namespace brvprint_test {

bool WritePng(const std::string& path, const PngSpec& spec) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
  // Rows are packed without padding, so 2 bytes of 1-bit grey over 2 rows give 1 byte a row. The
  // height must not be 0.
  const size_t rowBytes = spec.pixels.size() / size_t(spec.height);
  for (int y = 0; y < spec.height; ++y) rows[size_t(y)] = const_cast<uint8_t*>(spec.pixels.data()) + rowBytes * size_t(y);
  bool ok = false;
  // With no error handler given, libpng reports a failure by jumping back here with a non-zero
  // result; ok then stays false and the cleanup below still runs.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.depth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
      palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!spec.alphas.empty())
      png_set_tRNS(png, info, const_cast<uint8_t*>(spec.alphas.data()), int(spec.alphas.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempFolder() {
  // Inside the test's machine root, which goes with the test.
  const char* root = std::getenv("BREVANT_ROOT");
  std::string folder = std::string(root ? root : "/tmp") + "/brvprint-XXXXXX";
  // mkdtemp replaces the six X in folder itself, so folder then holds the real name.
  return mkdtemp(folder.data()) ? folder : std::string("/tmp");
}

}  // namespace brvprint_test
