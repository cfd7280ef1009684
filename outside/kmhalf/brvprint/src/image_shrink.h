// An image read smaller than it is stored: each output pixel the mean of the
// block of source pixels it covers (blocks of whole pixels, sizes differing
// by at most one), read row by row, so an image far larger than the page
// reaches the driver at about its printed size and is never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image_reader.h"

namespace brvprint {

class ShrunkImage final : public ImageReader {
 public:
  // width and height from 1 up to the source's own.
  ShrunkImage(std::unique_ptr<ImageReader> source, int32_t width, int32_t height);
  bool ReadRows(uint8_t* out, int32_t count, size_t stride) override;

 private:
  std::unique_ptr<ImageReader> source_;
  std::vector<int32_t> columnEnds_;  // source column that ends each output column's block
  std::vector<uint8_t> row_;         // one source row
  std::vector<uint32_t> rowSums_;    // the current source row summed per output column
  std::vector<uint64_t> sums_;       // the output row's blocks summed
  int32_t next_ = 0;                 // output row
  int32_t sourceRow_ = 0;
};

}  // namespace brvprint
