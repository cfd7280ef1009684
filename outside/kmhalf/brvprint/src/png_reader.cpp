// PNG rows through libpng, on the caller's thread as they are asked for.
// libpng reports errors by longjmp, so every call into it runs in Guarded()
// with no object that needs a destructor between the setjmp and the call.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "image_reader.h"
#include "open_reader.h"
#include "pixels.h"

namespace brvprint {
namespace {

class PngReader final : public ImageReader {
 public:
  PngReader(FILE* file, std::string path, std::unique_ptr<char[]> buffer)
      : buffer_(std::move(buffer)), file_(file), path_(std::move(path)) {}
  ~PngReader() override {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    if (file_) std::fclose(file_);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool Start();
  bool ReadRows(uint8_t* out, int32_t count, size_t stride) override;

 private:
  static void OnError(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(self->message_, sizeof self->message_, "%s", message ? message : "error");
    png_longjmp(png, 1);
  }
  static void OnWarning(png_structp, png_const_charp) {}

  template <typename F>
  bool Guarded(F&& f) {
    if (setjmp(png_jmpbuf(png_))) return false;
    f();
    return true;
  }
  bool Fail(const char* what) {
    error_ = path_ + ": " + what + (message_[0] ? std::string(": ") + message_ : std::string());
    return false;
  }
  bool ReadWhole();
  // One row, decoded and turned into blue, green, red.
  bool DecodeRow(uint8_t* to);

  std::unique_ptr<char[]> buffer_;  // the stream's, freed after the file is closed
  FILE* file_;
  std::string path_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool interlaced_ = false;
  bool alpha_ = false;
  bool broken_ = false;
  int32_t next_ = 0;
  std::vector<uint8_t> row_;    // one decoded row (RGBA, or BGR)
  std::vector<uint8_t> whole_;  // an interlaced image, read at once
  char message_[256] = {};
};

bool PngReader::Start() {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
  if (!png_) return Fail("out of memory");
  info_ = png_create_info_struct(png_);
  if (!info_) return Fail("out of memory");
  png_uint_32 width = 0, height = 0;
  bool ok = Guarded([&] {
    png_init_io(png_, file_);
    png_set_user_limits(png_, kMaxImageSide, kMaxImageSide);
#if defined(PNG_IGNORE_ADLER32)
    // Every chunk's own check still guards the compressed bytes; the stream's
    // second sum over the inflated ones cost a pass over the whole image.
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png_, info_);
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png_, info_, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
    // Everything becomes 8-bit: blue, green, red straight into the caller's
    // rows, or RGBA with the alpha laid onto white afterwards.
    alpha_ = (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png_);
    if (depth == 16) png_set_strip_16(png_);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
    if (alpha_)
      png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
    else
      png_set_bgr(png_);
    interlaced_ = png_set_interlace_handling(png_) > 1;
    png_read_update_info(png_, info_);
  });
  if (!ok) return Fail("not a readable PNG");
  const size_t pixel = alpha_ ? 4 : 3;
  if (png_get_rowbytes(png_, info_) != size_t(width) * pixel) return Fail("unexpected row layout");
  width_ = int32_t(width);
  height_ = int32_t(height);
  if (interlaced_ && uint64_t(width) * pixel * height > kMaxInterlacedBytes)
    return Fail(("an interlaced image is decoded whole, and this one needs more than " +
                 std::to_string(kMaxInterlacedBytes >> 20) + " MiB; save it without interlacing")
                    .c_str());
  row_.resize(size_t(width) * pixel);
  return true;
}

bool PngReader::ReadWhole() {
  whole_.resize(row_.size() * size_t(height_));
  std::vector<png_bytep> rows(static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y) rows[size_t(y)] = whole_.data() + size_t(y) * row_.size();
  png_bytepp table = rows.data();
  return Guarded([&] { png_read_image(png_, table); });
}

bool PngReader::DecodeRow(uint8_t* to) {
  // Rows without alpha are decoded in place.
  uint8_t* row = alpha_ ? row_.data() : to;
  if (!Guarded([&] { png_read_row(png_, row, nullptr); })) return false;
  if (alpha_) RgbaToBgrOnWhite(row, to, width_);
  return true;
}

bool PngReader::ReadRows(uint8_t* out, int32_t count, size_t stride) {
  if (broken_) return false;
  if (count < 0 || count > height_ - next_) {
    error_ = path_ + ": rows past the end of the image";
    return false;
  }
  if (interlaced_ && whole_.empty() && count > 0 && !ReadWhole()) {
    broken_ = true;
    return Fail("corrupt image data");
  }
  for (int32_t i = 0; i < count; ++i, ++next_) {
    uint8_t* to = out + size_t(i) * stride;
    if (!interlaced_) {
      if (!DecodeRow(to)) {
        broken_ = true;
        return Fail(("corrupt image data at row " + std::to_string(next_)).c_str());
      }
    } else if (alpha_) {
      RgbaToBgrOnWhite(whole_.data() + size_t(next_) * row_.size(), to, width_);
    } else {
      std::memcpy(to, whole_.data() + size_t(next_) * row_.size(), row_.size());
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<ImageReader> OpenPng(const std::string& path, std::string* error) {
  return OpenWith<PngReader>(path, error);
}

}  // namespace brvprint
