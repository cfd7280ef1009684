// An image in the library's descriptor shape that owns its samples, for the
// tests and the benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include <ressynth/ressynth.h>

namespace ressyn::testing {

class PlaneImage {
 public:
  PlaneImage(int rows, int columns, uint8_t fill = 0) : rows_(rows), columns_(columns) {
    for (int p = 0; p < 3; ++p) {
      samples_[p].assign(static_cast<size_t>(rows) * columns, fill);
      for (int r = 0; r < rows; ++r) lines_[p].push_back(samples_[p].data() + static_cast<size_t>(r) * columns);
      planes_[p] = lines_[p].data();
    }
    descriptor_.rows = static_cast<uint16_t>(rows);
    descriptor_.columns = static_cast<uint16_t>(columns);
    descriptor_.planes = planes_;
  }
  PlaneImage(const PlaneImage&) = delete;
  PlaneImage& operator=(const PlaneImage&) = delete;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  uint8_t& at(int p, int r, int c) { return samples_[p][static_cast<size_t>(r) * columns_ + c]; }
  uint8_t at(int p, int r, int c) const { return samples_[p][static_cast<size_t>(r) * columns_ + c]; }
  void Fill(int p, uint8_t v) { samples_[p].assign(samples_[p].size(), v); }
  // Line pointers of a plane, to null out in tests.
  std::vector<uint8_t*>& lines(int p) { return lines_[p]; }
  RESSYNIMAGE& descriptor() { return descriptor_; }

 private:
  int rows_, columns_;
  std::vector<uint8_t> samples_[3];
  std::vector<uint8_t*> lines_[3];
  uint8_t** planes_[3];
  RESSYNIMAGE descriptor_{};
};

// What the library writes for `source`.
inline int DestinationRows(const PlaneImage& source) { return 2 * (source.rows() - 4); }
inline int DestinationColumns(const PlaneImage& source) { return 2 * (source.columns() - 4); }

}  // namespace ressyn::testing
