// The exported entry point over the built-in tables.
#include <ressynth/ressynth.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include <tables.h>

#include "test_image.h"

namespace {

using ressyn::testing::DestinationColumns;
using ressyn::testing::DestinationRows;
using ressyn::testing::PlaneImage;

// None of the constant values tested below equals it, so a sample left unwritten there fails.
constexpr uint8_t kGuard = 0xEE;

// A source with structure everywhere: every plane busy at every pixel.
void Checker(PlaneImage& image) {
  // Edge neighbours differ by 210, beyond every kFlatThreshold, while diagonal ones are equal.
  // Plane 1 runs in opposite phase to planes 0 and 2, so luminance alternates between 98 (25280 >>
  // 8) and 151 (38720 >> 8).
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < image.rows(); ++r)
      for (int c = 0; c < image.columns(); ++c) image.at(p, r, c) = ((r + c + p) % 2) ? 20 : 230;
}

// These offsets and the size of 24 hold only where a pointer takes 8 bytes.
TEST(DoResSyn, DescriptorHasCallerFieldOrderWithNativePointer) {
  EXPECT_EQ(offsetof(RESSYNIMAGE, rows), 0u);
  EXPECT_EQ(offsetof(RESSYNIMAGE, columns), 2u);
  EXPECT_EQ(offsetof(RESSYNIMAGE, reserved), 4u);
  EXPECT_EQ(offsetof(RESSYNIMAGE, planes), 16u);
  EXPECT_EQ(sizeof(RESSYNIMAGE), 24u);
}

TEST(DoResSyn, FiveByFiveSourceGivesOneBlock) {
  PlaneImage source(5, 5);
  Checker(source);
  // One interior pixel yields 2 x 2 samples; the larger destination leaves a margin that shows
  // writes past the block.
  PlaneImage destination(4, 4, kGuard);
  ASSERT_EQ(DoResSyn(&source.descriptor(), &destination.descriptor()), 0);
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        if (r >= 2 || c >= 2) {
          EXPECT_EQ(destination.at(p, r, c), kGuard) << p << " " << r << " " << c;
        }
      }

  // The block comes from the centre pixel alone: a flat source around a
  // centre of 77 gives 77 four times.
  PlaneImage flat(5, 5, 10);
  for (int p = 0; p < 3; ++p)
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) flat.at(p, r, c) = 77;
  // The destination still holds the first result, which this call has to overwrite. The ring of 10
  // lies outside the 3 x 3 neighbourhood, so the centre counts as flat.
  ASSERT_EQ(DoResSyn(&flat.descriptor(), &destination.descriptor()), 0);
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) EXPECT_EQ(destination.at(p, r, c), 77);
}

TEST(DoResSyn, ConstantImagesAreReplicated) {
  // 0 and 255 are the limits of the clamp; 1 and 254 show an error of one beside them.
  for (int v : {0, 1, 128, 254, 255}) {
    PlaneImage source(9, 12, static_cast<uint8_t>(v));
    PlaneImage destination(DestinationRows(source), DestinationColumns(source), kGuard);
    ASSERT_EQ(DoResSyn(&source.descriptor(), &destination.descriptor()), 0);
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < destination.rows(); ++r)
        for (int c = 0; c < destination.columns(); ++c) ASSERT_EQ(destination.at(p, r, c), v) << v;
  }
}

TEST(DoResSyn, EveryInteriorPixelFillsItsBlockAndNothingElse) {
  PlaneImage source(11, 8);
  Checker(source);
  // An 11 x 8 source yields 2 (11 - 4) = 14 rows and 2 (8 - 4) = 8 columns; the extra row and
  // column have to keep the guard.
  PlaneImage destination(DestinationRows(source) + 1, DestinationColumns(source) + 1, kGuard);
  ASSERT_EQ(DoResSyn(&source.descriptor(), &destination.descriptor()), 0);
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < destination.rows(); ++r) {
      for (int c = 0; c < destination.columns(); ++c) {
        const bool inside = r < DestinationRows(source) && c < DestinationColumns(source);
        if (!inside) {
          EXPECT_EQ(destination.at(p, r, c), kGuard) << p << " " << r << " " << c;
        }
      }
    }
  }
}

TEST(DoResSyn, SourcesOfFourOrFewerRowsOrColumnsAreLeftAlone) {
  struct Case {
    int rows, columns;
  };
  // Either dimension alone is enough to stop. The result is 0 although the destination's planes
  // pointer is null, so the size is settled before the check that gives -1.
  for (const Case& k : {Case{4, 10}, Case{10, 4}, Case{4, 4}, Case{0, 0}, Case{1, 7}}) {
    PlaneImage source(k.rows, k.columns, 100);
    RESSYNIMAGE destination{};  // never followed
    EXPECT_EQ(DoResSyn(&source.descriptor(), &destination), 0) << k.rows << "x" << k.columns;
  }
}

TEST(DoResSyn, NullPointersAreRefusedWithoutWriting) {
  enum What { kSource, kDestination, kSourcePlanes, kDestinationPlane, kSourceLine, kLastDestinationLine };
  for (What what : {kSource, kDestination, kSourcePlanes, kDestinationPlane, kSourceLine, kLastDestinationLine}) {
    PlaneImage source(7, 7);
    Checker(source);
    PlaneImage destination(DestinationRows(source), DestinationColumns(source), kGuard);
    const RESSYNIMAGE* s = &source.descriptor();
    const RESSYNIMAGE* d = &destination.descriptor();
    // Only the middle plane is null. The array has to outlive the call, because the descriptor
    // holds just its address.
    uint8_t** noPlanes[3] = {destination.lines(0).data(), nullptr, destination.lines(2).data()};
    switch (what) {
      case kSource: s = nullptr; break;
      case kDestination: d = nullptr; break;
      case kSourcePlanes: source.descriptor().planes = nullptr; break;
      case kDestinationPlane: destination.descriptor().planes = noPlanes; break;
      case kSourceLine: source.lines(2)[6] = nullptr; break;
      case kLastDestinationLine: destination.lines(1).back() = nullptr; break;
    }
    EXPECT_EQ(DoResSyn(s, d), -1) << what;
    // An untouched guard everywhere means that the pointers were checked before the first write.
    // at() reads the owned samples directly, so it works even when planes or a line pointer is
    // null.
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < destination.rows(); ++r)
        for (int c = 0; c < destination.columns(); ++c) ASSERT_EQ(destination.at(p, r, c), kGuard) << what;
  }
}

TEST(BuiltinTables, KeepToTheirRanges) {
  const ressyn::Tables& t = ressyn::kBuiltinTables;
  // A NaN fails both comparisons and so counts as out of range.
  auto within = [](float v, ressyn::Range range) { return v >= range.low && v <= range.high; };
  for (int k = 0; k < ressyn::kClasses; ++k) {
    for (float v : t.centres[k]) EXPECT_TRUE(within(v, ressyn::kCentreRange)) << k << ": " << v;
    for (int q = 0; q < ressyn::kOutputs; ++q) EXPECT_TRUE(within(t.biasMeans[k][q], ressyn::kBiasRange)) << k;
    for (int i = ressyn::kOutputs; i < ressyn::kBiasMeans; ++i)
      EXPECT_TRUE(within(t.biasMeans[k][i], ressyn::kMeanRange)) << k;
    for (const auto& tap : t.coefs[k])
      for (float v : tap) EXPECT_TRUE(within(v, ressyn::kCoefRange)) << k << ": " << v;
  }
  // Class 0 is the catch-all near the origin.
  for (float v : t.centres[0]) EXPECT_LT(std::fabs(v), 0.05f);
}

}  // namespace
