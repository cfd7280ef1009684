// Reading an image smaller than it is stored: block means, rows read once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../src/image_shrink.h"

namespace brvprint {
namespace {

// Pixel (x, y) has blue x, green y, red 10x + y; rows are counted as read.
class Grid final : public ImageReader {
 public:
  Grid(int32_t w, int32_t h, int* rowsRead) : rowsRead_(rowsRead) { width_ = w, height_ = h; }
  bool ReadRows(uint8_t* out, int32_t count, size_t stride) override {
    for (int32_t i = 0; i < count; ++i, ++next_, ++*rowsRead_) {
      if (next_ == failAt) {
        error_ = "grid: corrupt image data at row " + std::to_string(next_);
        return false;
      }
      for (int32_t x = 0; x < width_; ++x) {
        uint8_t* p = out + size_t(i) * stride + 3 * size_t(x);
        p[0] = uint8_t(x), p[1] = uint8_t(next_), p[2] = uint8_t(10 * x + next_);
      }
    }
    return true;
  }
  int32_t failAt = -1;

 private:
  int* rowsRead_;
  int32_t next_ = 0;
};

TEST(ShrunkImage, EachPixelIsTheMeanOfItsBlock) {
  struct Case {
    int32_t w, h, toW, toH;
    // Expected blue, green of output pixels in row-major order.
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      // 5 columns into 2 blocks of 2 and 3 (0..1 -> 0.5 rounds to 1; 2..4 -> 3),
      // 3 rows into 1 and 2 (row 0; rows 1..2 -> 1.5 rounds to 2).
      {5, 3, 2, 2, {{1, 0}, {3, 0}, {1, 2}, {3, 2}}},
      // Down to one pixel: the mean of all.
      {4, 4, 1, 1, {{2, 2}}},
      // The same size: the pixels as they are.
      {2, 1, 2, 1, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    int rowsRead = 0;
    ShrunkImage image(std::make_unique<Grid>(c.w, c.h, &rowsRead), c.toW, c.toH);
    ASSERT_EQ(image.Width(), c.toW);
    ASSERT_EQ(image.Height(), c.toH);
    std::vector<uint8_t> out(size_t(c.toW) * 3 * size_t(c.toH));
    ASSERT_TRUE(image.ReadRows(out.data(), c.toH, size_t(c.toW) * 3)) << image.Error();
    for (size_t i = 0; i < c.pixels.size(); ++i) {
      EXPECT_EQ(out[3 * i], c.pixels[i].first) << c.w << "x" << c.h << " pixel " << i;
      EXPECT_EQ(out[3 * i + 1], c.pixels[i].second) << c.w << "x" << c.h << " pixel " << i;
    }
    EXPECT_EQ(rowsRead, c.h);  // every source row read exactly once
    EXPECT_FALSE(image.ReadRows(out.data(), 1, out.size()));  // past the end
  }
}

TEST(ShrunkImage, ASourceErrorNamesItsRow) {
  int rowsRead = 0;
  auto grid = std::make_unique<Grid>(8, 8, &rowsRead);
  grid->failAt = 5;
  ShrunkImage image(std::move(grid), 2, 2);
  std::vector<uint8_t> out(6 * 2);
  EXPECT_TRUE(image.ReadRows(out.data(), 1, 6));
  EXPECT_FALSE(image.ReadRows(out.data(), 1, 6));
  EXPECT_EQ(image.Error(), "grid: corrupt image data at row 5");
}

}  // namespace
}  // namespace brvprint
