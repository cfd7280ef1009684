// The sample job in data/samples loads, and its photo is the generator's.
#include <gtest/gtest.h>

#include "image_reader.h"
#include "photo_synth.h"
#include "print_run.h"

namespace brvprint {
namespace {

// Pages and images must match exactly, while texts and shapes have only lower bounds, so the
// sample can gain more of those without failing here.
TEST(Sample, TheSampleJobLoads) {
  std::string error;
  auto d = LoadInputs({BRVPRINT_SAMPLE_DIR "/sample.page"}, &error);
  ASSERT_TRUE(d) << error;
  ASSERT_EQ(d->pages.size(), 2u);
  size_t images = 0, texts = 0, shapes = 0;
  for (const Page& p : d->pages)
    for (const Item& item : p.items) {
      // Each test adds 0 or 1. The third sum takes whatever is neither image nor text, so every
      // item lands in exactly one count.
      images += std::holds_alternative<ImageItem>(item.shape);
      texts += std::holds_alternative<TextItem>(item.shape);
      shapes += !std::holds_alternative<ImageItem>(item.shape) && !std::holds_alternative<TextItem>(item.shape);
    }
  EXPECT_EQ(images, 2u);
  EXPECT_GE(texts, 4u);
  EXPECT_GE(shapes, 10u);
}

TEST(Sample, ThePhotoIsTheGenerators) {
  std::string error;
  auto photo = OpenImage(BRVPRINT_SAMPLE_DIR "/photo.png", &error);
  ASSERT_TRUE(photo) << error;
  const int32_t w = photo->Width(), h = photo->Height();
  std::vector<uint8_t> bgr(size_t(w) * 3), rgb(size_t(w) * 3);
  for (int32_t y = 0; y < h; ++y) {
    // One packed row is read per call, so the reader's position has to move in step with y.
    ASSERT_TRUE(photo->ReadRows(bgr.data(), 1, bgr.size()));
    samples::PhotoRow(w, h, y, rgb.data());
    // The reader gives blue first and the generator red first, so the outer bytes are compared
    // crosswise: at x = 2, bgr[6] goes with rgb[8].
    for (int32_t x = 0; x < w; ++x)
      ASSERT_TRUE(bgr[3 * x] == rgb[3 * x + 2] && bgr[3 * x + 1] == rgb[3 * x + 1] && bgr[3 * x + 2] == rgb[3 * x])
          << "pixel " << x << "," << y << ": made again with photogen photo.png " << w << " " << h;
  }
}

}  // namespace
}  // namespace brvprint
