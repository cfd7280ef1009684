/*
 * Averages blocks of source pixels into a smaller image while reading the source once, top to
 * bottom. The constructor fixes the column blocks; ReadRows then sums the source rows of each
 * output row and divides by the block's area. The output and source row positions persist between
 * calls, so rows come strictly in order.
 */
#include "image_shrink.h"

#include <algorithm>

namespace brvprint {
namespace {

// The end of block i of n over size source pixels.
int32_t BlockEnd(int64_t i, int64_t n, int64_t size) { return int32_t((i + 1) * size / n); }

}  // namespace

ShrunkImage::ShrunkImage(std::unique_ptr<ImageReader> source, int32_t width, int32_t height)
    : source_(std::move(source)) {
  // Sizes are clamped to the source's, so each block holds at least one pixel and the division in
  // ReadRows never meets zero. The source must not be null.
  width_ = std::clamp(width, 1, source_->Width());
  height_ = std::clamp(height, 1, source_->Height());
  columnEnds_.resize(size_t(width_));
  for (int32_t x = 0; x < width_; ++x) columnEnds_[size_t(x)] = BlockEnd(x, width_, source_->Width());
  row_.resize(size_t(source_->Width()) * 3);
  rowSums_.resize(size_t(width_) * 3);
  sums_.resize(size_t(width_) * 3);
}

bool ShrunkImage::ReadRows(uint8_t* out, int32_t count, size_t stride) {
  // Refused before anything is read, so both row positions stay as they were.
  if (count < 0 || count > height_ - next_) {
    error_ = "rows past the end of the image";
    return false;
  }
  for (int32_t i = 0; i < count; ++i, ++next_) {
    // Ten source rows over four output rows end at 2, 5, 7 and 10: blocks of 2, 3, 2 and 3 that
    // use up the source exactly.
    const int32_t rowEnd = BlockEnd(next_, height_, source_->Height());
    const int32_t rows = rowEnd - sourceRow_;
    std::fill(sums_.begin(), sums_.end(), 0);
    for (; sourceRow_ < rowEnd; ++sourceRow_) {
      if (!source_->ReadRows(row_.data(), 1, row_.size())) {
        error_ = source_->Error();
        return false;
      }
      // Per row first in 32 bits (a block row is at most 255 x the source
      // width), then into the 64-bit block sums.
      const uint8_t* p = row_.data();
      int32_t x0 = 0;
      for (int32_t x = 0; x < width_; ++x) {
        const int32_t x1 = columnEnds_[size_t(x)];
        uint32_t b = 0, g = 0, r = 0;
        for (; x0 < x1; ++x0, p += 3) b += p[0], g += p[1], r += p[2];
        rowSums_[3 * size_t(x)] = b;
        rowSums_[3 * size_t(x) + 1] = g;
        rowSums_[3 * size_t(x) + 2] = r;
      }
      for (size_t k = 0; k < sums_.size(); ++k) sums_[k] += rowSums_[k];
    }
    uint8_t* to = out + size_t(i) * stride;
    int32_t x0 = 0;
    for (int32_t x = 0; x < width_; ++x) {
      const int32_t x1 = columnEnds_[size_t(x)];
      const uint64_t n = uint64_t(x1 - x0) * uint64_t(rows);
      // Adding half the area rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3, not 2.
      for (int k = 0; k < 3; ++k) to[3 * size_t(x) + size_t(k)] = uint8_t((sums_[3 * size_t(x) + size_t(k)] + n / 2) / n);
      x0 = x1;
    }
  }
  return true;
}

}  // namespace brvprint
