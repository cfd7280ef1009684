/*
 * Unpacks run-length encoded rows by walking the bytes in pairs: a nonzero count repeats a value,
 * a zero count makes the second byte an escape or the length of an absolute run. A cursor climbs
 * from the bottom row, and each pixel is checked against the image before the window decides
 * whether it is stored.
 */
#include "rle.h"

namespace bandrast {

namespace {

class Decoder {
 public:
  Decoder(int32_t width, int32_t height, const RleWindow& w) : width_(width), height_(height), w_(w) {}

  // One pixel at the cursor; false when it lies outside the image.
  bool Put(uint8_t index) {
    if (x_ >= width_ || y_ >= height_) return false;
    // The cursor counts rows from the bottom, the window from the top: with height 10, y_ 0 is row
    // 9.
    const int32_t row = height_ - 1 - y_;
    if (x_ >= w_.left && x_ < w_.right && row >= w_.top && row < w_.bottom)
      w_.out[size_t(row - w_.top) * size_t(w_.right - w_.left) + size_t(x_ - w_.left)] = index;
    ++x_;
    return true;
  }
  void EndOfLine() {
    x_ = 0;
    ++y_;
  }
  bool Delta(uint8_t dx, uint8_t dy) {
    x_ += dx;
    y_ += dy;
    // The cursor may rest just past the end of a row, or at the start of the row after the last;
    // only a later Put there fails.
    return x_ <= width_ && y_ <= height_ && !(y_ == height_ && x_ > 0);
  }

 private:
  int32_t width_, height_;
  RleWindow w_;
  int32_t x_ = 0, y_ = 0;
};

}  // namespace

RleResult DecodeRle(const uint8_t* data, size_t size, bool fourBit, int32_t width, int32_t height,
                    const RleWindow& window) {
  Decoder d(width, height, window);
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count) {
      for (int i = 0; i < count; ++i) {
        const uint8_t index = fourBit ? uint8_t((i & 1) ? value & 0x0F : value >> 4) : value;
        if (!d.Put(index)) return RleResult::Corrupt;
      }
      continue;
    }
    switch (value) {
      case 0: d.EndOfLine(); break;
      case 1: return RleResult::Ok;
      case 2:
        if (at + 2 > size) return RleResult::Truncated;
        if (!d.Delta(data[at], data[at + 1])) return RleResult::Corrupt;
        at += 2;
        break;
      default: {
        // An absolute run: `value` pixels, padded to a 16-bit boundary.
        const size_t bytes = fourBit ? (size_t(value) + 1) / 2 : value;
        // Five 4-bit pixels take 3 bytes, padded to 4. `at` is at most `size` here, so the
        // subtraction below cannot wrap.
        const size_t padded = (bytes + 1) & ~size_t(1);
        if (padded > size - at) return RleResult::Truncated;
        for (int i = 0; i < value; ++i) {
          const uint8_t b = data[at + (fourBit ? size_t(i) / 2 : size_t(i))];
          const uint8_t index = fourBit ? uint8_t((i & 1) ? b & 0x0F : b >> 4) : b;
          if (!d.Put(index)) return RleResult::Corrupt;
        }
        at += padded;
        break;
      }
    }
  }
  return RleResult::Truncated;
}

}  // namespace bandrast
