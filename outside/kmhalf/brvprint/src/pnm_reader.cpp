// Binary PPM (P6) and PGM (P5), 8 or 16 bits per sample. The header is
// checked against the file's size at open, so a short file is refused before
// any of it is printed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "image_reader.h"
#include "open_reader.h"

namespace brvprint {
namespace {

void SwapRedBluePlain(uint8_t* p, int32_t pixels) {
  for (int32_t x = 0; x < pixels; ++x, p += 3) std::swap(p[0], p[2]);
}

#if defined(__x86_64__)
// Five pixels per shuffle of 16 bytes; the sixteenth byte stays as it is.
// Each block is loaded before the store that overlaps it by that byte:
// loading it after would wait for the store to drain.
__attribute__((target("ssse3"))) void SwapRedBlueShuffled(uint8_t* p, int32_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int32_t x = 0;
  if (pixels >= 6) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    for (; x + 11 <= pixels; x += 5, p += 15) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 15));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(v, order));
      v = next;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(v, order));
    x += 5;
    p += 15;
  }
  SwapRedBluePlain(p, pixels - x);
}
#endif

// Red, green, blue pixels to blue, green, red in place.
void SwapRedBlue(uint8_t* p, int32_t pixels) {
#if defined(__x86_64__)
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles) return SwapRedBlueShuffled(p, pixels);
#endif
  SwapRedBluePlain(p, pixels);
}

class PnmReader final : public ImageReader {
 public:
  PnmReader(FILE* file, std::string path, std::unique_ptr<char[]> buffer)
      : buffer_(std::move(buffer)), file_(file), path_(std::move(path)) {}
  ~PnmReader() override { std::fclose(file_); }
  PnmReader(const PnmReader&) = delete;
  PnmReader& operator=(const PnmReader&) = delete;

  bool Start();
  bool ReadRows(uint8_t* out, int32_t count, size_t stride) override;

 private:
  bool Fail(const std::string& what) {
    error_ = path_ + ": " + what;
    return false;
  }
  // Skips white space and comments; false at the end of the file.
  bool SkipSpace();
  bool ReadNumber(uint32_t* out, uint32_t high);

  std::unique_ptr<char[]> buffer_;  // the stream's, freed after the file is closed
  FILE* file_;
  std::string path_;
  int channels_ = 3;
  int sampleBytes_ = 1;
  uint32_t maxValue_ = 255;
  int32_t next_ = 0;
  std::vector<uint8_t> row_;
};

bool PnmReader::SkipSpace() {
  int c;
  while ((c = std::fgetc(file_)) != EOF) {
    if (c == '#') {
      while ((c = std::fgetc(file_)) != EOF && c != '\n') {
      }
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      std::ungetc(c, file_);
      return true;
    }
  }
  return false;
}

bool PnmReader::ReadNumber(uint32_t* out, uint32_t high) {
  if (!SkipSpace()) return false;
  uint32_t v = 0;
  int c, digits = 0;
  while ((c = std::fgetc(file_)) >= '0' && c <= '9') {
    v = v * 10 + uint32_t(c - '0');
    if (v > high) return false;
    ++digits;
  }
  if (c != EOF) std::ungetc(c, file_);
  *out = v;
  return digits > 0 && v > 0;
}

bool PnmReader::Start() {
  char magic[2] = {};
  if (std::fread(magic, 1, 2, file_) != 2 || magic[0] != 'P' || (magic[1] != '6' && magic[1] != '5'))
    return Fail("not a binary PPM or PGM (P6 or P5)");
  channels_ = magic[1] == '6' ? 3 : 1;
  uint32_t w = 0, h = 0;
  if (!ReadNumber(&w, kMaxImageSide) || !ReadNumber(&h, kMaxImageSide) || !ReadNumber(&maxValue_, 65535))
    return Fail("bad header (width, height and maximum value from 1; sides up to " +
                std::to_string(kMaxImageSide) + ")");
  // Exactly one white-space byte ends the header.
  int c = std::fgetc(file_);
  if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return Fail("bad header: no space before the pixels");
  sampleBytes_ = maxValue_ > 255 ? 2 : 1;
  width_ = int32_t(w);
  height_ = int32_t(h);
  row_.resize(size_t(w) * size_t(channels_) * size_t(sampleBytes_));
  const long start = std::ftell(file_);
  if (start < 0 || std::fseek(file_, 0, SEEK_END) != 0) return Fail("cannot seek");
  const long end = std::ftell(file_);
  const unsigned long long need = (unsigned long long)row_.size() * h;
  if (end < start || (unsigned long long)(end - start) < need)
    return Fail("file ends early: " + std::to_string(end - start) + " bytes of pixels, " + std::to_string(need) +
                " needed");
  if (std::fseek(file_, start, SEEK_SET) != 0) return Fail("cannot seek");
  return true;
}

bool PnmReader::ReadRows(uint8_t* out, int32_t count, size_t stride) {
  if (count < 0 || count > height_ - next_) return Fail("rows past the end of the image");
  // 8-bit colour, the usual form, is read straight into place.
  const bool direct = channels_ == 3 && maxValue_ == 255;
  for (int32_t i = 0; i < count; ++i, ++next_) {
    uint8_t* bgr = out + size_t(i) * stride;
    uint8_t* into = direct ? bgr : row_.data();
    if (std::fread(into, 1, row_.size(), file_) != row_.size())
      return Fail("read failed at row " + std::to_string(next_));
    if (direct) {
      SwapRedBlue(bgr, width_);
      continue;
    }
    const uint8_t* s = row_.data();
    for (int32_t x = 0; x < width_; ++x, bgr += 3) {
      uint8_t v[3] = {0, 0, 0};
      for (int k = 0; k < channels_; ++k, s += sampleBytes_) {
        uint32_t sample = sampleBytes_ == 2 ? uint32_t(s[0] << 8 | s[1]) : s[0];
        if (sample > maxValue_) sample = maxValue_;
        v[k] = maxValue_ == 255 ? uint8_t(sample) : uint8_t((sample * 255 + maxValue_ / 2) / maxValue_);
      }
      if (channels_ == 1) v[1] = v[2] = v[0];
      bgr[0] = v[2];
      bgr[1] = v[1];
      bgr[2] = v[0];
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<ImageReader> OpenPnm(const std::string& path, std::string* error) {
  return OpenWith<PnmReader>(path, error);
}

}  // namespace brvprint
