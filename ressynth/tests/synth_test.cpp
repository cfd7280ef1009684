// The steps of the synthesis, with tables the tests make.
#include <synth.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "test_image.h"

namespace {

using ressyn::Block;
using ressyn::kClasses;
using ressyn::kFeatures;
using ressyn::Tables;
using ressyn::testing::PlaneImage;

// Every class far away from everything, with a neutral filter.
std::unique_ptr<Tables> FarTables() {
  auto t = std::make_unique<Tables>();
  for (auto& centre : t->centres)
    for (float& c : centre) c = 100.0f;
  return t;
}

void Place(Tables& t, int k, std::array<float, kFeatures> centre) {
  for (int i = 0; i < kFeatures; ++i) t.centres[k][i] = centre[i];
}

// One plane's 5 x 5 window around (2, 2) of an image that holds `samples`.
struct WindowImage {
  uint8_t samples[5][5];
  const uint8_t* lines[5];
  explicit WindowImage(const uint8_t (&s)[5][5]) {
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) samples[r][c] = s[r][c];
      lines[r] = samples[r];
    }
  }
  WindowImage(const WindowImage&) = delete;  // `lines` points into this object
  ressyn::Window window() const { return {lines, 2}; }
};

// A 3 x 3 neighbourhood inside a 5 x 5 window with the outer ring `ring`.
WindowImage Neighbourhood(const uint8_t (&n)[3][3], uint8_t ring = 100) {
  uint8_t s[5][5];
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) s[r][c] = (r >= 1 && r <= 3 && c >= 1 && c <= 3) ? n[r - 1][c - 1] : ring;
  return WindowImage(s);
}

TEST(Analyse, RangeAndSameFeatureCount) {
  struct Case {
    float f[kFeatures];
    float range;
    int n;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 9},
      {{30, 0, 0, 0, 0, 0, 20, 10}, 30, 6},
      {{20, 10, 5, -4, 0, 3, 7, 1}, 24, 2},
      {{-10, 0, 0, 0, 0, 45, 3, 2}, 55, 5},
      // Two zeros make n 3, which becomes the count of features equal to the
      // up-right one.
      {{40, 40, 40, 0, 0, 40, 40, 40}, 40, 6},
      {{40, 40, 7, 0, 0, 40, 40, 40}, 40, 1},
      {{9, 9, 0, 0, 1, 2, 3, 4}, 9, 2},
      // Truncation toward zero: -0.7 and 0.5 count as zero.
      {{-0.7f, 0.5f, 12, 13, 14, 15, 16, 17}, 17.7f, 1},
  };
  for (const Case& k : cases) {
    const ressyn::Shape s = ressyn::Analyse(k.f);
    EXPECT_FLOAT_EQ(s.range, k.range) << k.f[0] << "," << k.f[2];
    EXPECT_EQ(s.n, k.n) << k.f[0] << "," << k.f[2];
    float squares = 0.0f;
    for (float x : k.f) squares += x * x;
    EXPECT_FLOAT_EQ(s.sumSquares, squares);
  }
}

TEST(Normalise, ScalesBySumOfSquaresToMinusThreeEighths) {
  const float f[kFeatures] = {16, 0, 0, 0, 0, 0, 0, -16};
  float x[kFeatures];
  ressyn::Normalise(f, 512.0f, x);  // 512^-0.375 = 2^-3.375
  EXPECT_FLOAT_EQ(x[0], 16.0f * static_cast<float>(std::pow(2.0, -3.375)));
  EXPECT_FLOAT_EQ(x[7], -x[0]);
  EXPECT_EQ(x[3], 0.0f);
  ressyn::Normalise(f, 0.0f, x);
  for (float v : x) EXPECT_EQ(v, 0.0f);
}

TEST(FindClass, StopsAtOnceBelowTwo) {
  auto t = FarTables();
  const float x[kFeatures] = {};
  Place(*t, 3, {0, 0, 0, 0, std::sqrt(1.9f), 0, 0, 0});  // distance 1.9
  Place(*t, 7, {});                                      // distance 0, but later
  EXPECT_EQ(ressyn::FindClass(*t, x).cls, 3);

  Place(*t, 3, {0, 0, 0, 1, 0, 1, 0, 0});  // distance exactly 2 does not stop
  EXPECT_EQ(ressyn::FindClass(*t, x).cls, 7);
}

TEST(FindClass, TiesKeepTheEarlierClass) {
  auto t = FarTables();
  const float x[kFeatures] = {1, 1, 1, 1, 1, 1, 1, 1};
  for (int k : {9, 4}) {
    for (float& c : t->centres[k]) c = 1.0f;
    t->centres[k][6] = 3.0f;  // distance 4, no stop
  }
  EXPECT_EQ(ressyn::FindClass(*t, x).cls, 4);
}

TEST(FindClass, LeavesClassesOnThePartialDistance) {
  auto t = std::make_unique<Tables>();
  const float x[kFeatures] = {};
  t->centres[0][7] = 2.0f;  // distance 4: the best from the start
  for (int k = 1; k < kClasses; ++k) t->centres[k][k % 3] = 2.0f;  // partial 4, not smaller
  Place(*t, 50, {0, 0, 0, 0, 0, 0, 3, 0});  // partial 0 passes, full 9 loses
  const ressyn::ClassMatch m = ressyn::FindClass(*t, x);
  EXPECT_EQ(m.cls, 0);
  EXPECT_EQ(m.fullDistances, 2);

  Place(*t, 60, {0, 0, 0, 1.5f, 0, 0, 0, 0});  // partial 0, full 2.25: new best, no stop
  const ressyn::ClassMatch better = ressyn::FindClass(*t, x);
  EXPECT_EQ(better.cls, 60);
  EXPECT_EQ(better.fullDistances, 3);
}

TEST(FindClass, NothingNearerThanTheStartingBestGivesClassZero) {
  auto t = std::make_unique<Tables>();
  for (auto& centre : t->centres) centre[5] = 1e6f;  // distance 1e12
  const float x[kFeatures] = {};
  const ressyn::ClassMatch m = ressyn::FindClass(*t, x);
  EXPECT_EQ(m.cls, 0);
  EXPECT_EQ(m.fullDistances, kClasses);
}

TEST(FixedKernel, WeightsOfEachOutputSumToOne) {
  for (int v = 0; v < 256; ++v) {
    const uint8_t n[3][3] = {{uint8_t(v), uint8_t(v), uint8_t(v)}, {uint8_t(v), uint8_t(v), uint8_t(v)},
                             {uint8_t(v), uint8_t(v), uint8_t(v)}};
    for (double k : ressyn::KernelValues(Neighbourhood(n).window())) EXPECT_NEAR(k, v, 1e-9) << v;
  }
}

TEST(FixedKernel, HandComputedBlockAndClamping) {
  struct Case {
    uint8_t n[3][3];
    Block expected;
  };
  const Case cases[] = {
      // diagonals 429: base 135.42; 98.04, 99.72, 96.78, 98.46
      {{{120, 110, 105}, {96, 100, 100}, {103, 107, 101}}, {98, 99, 96, 98}},
      // base 367.2: 428.4, 321.3, 321.3, 214.2
      {{{0, 255, 0}, {255, 255, 0}, {0, 0, 0}}, {255, 255, 255, 214}},
      // -153, -45.9 and -45.9 clamp to 0; 61.2
      {{{0, 0, 0}, {0, 0, 255}, {0, 255, 0}}, {0, 0, 0, 61}},
  };
  for (const Case& k : cases) EXPECT_EQ(ressyn::FixedKernel(Neighbourhood(k.n).window()), k.expected);
}

TEST(ClassFilter, SumsBiasAndWeightedDeviationsThenTruncatesTowardZero) {
  auto t = std::make_unique<Tables>();
  const int k = 5;
  float* bm = t->biasMeans[k];
  bm[0] = 0.75f;   // + 0.5 (120 - 100) = 10.75 -> 10
  bm[1] = -2.5f;   // + 0 -> -2 (toward zero, not -3)
  bm[2] = 300.0f;  // clamps to 255
  bm[3] = -300.0f; // clamps to 0
  for (int tap = 0; tap < ressyn::kTaps; ++tap) bm[ressyn::kOutputs + tap] = 100.0f;
  t->coefs[k][12][0] = 0.5f;  // centre tap
  t->coefs[k][0][1] = 0.25f;  // top-left tap, at its mean
  const uint8_t n[3][3] = {{100, 100, 100}, {100, 120, 100}, {100, 100, 100}};
  EXPECT_EQ(ressyn::ClassFilter(*t, k, Neighbourhood(n).window()), (Block{130, 118, 255, 0}));
}

TEST(ClassFilter, MalformedTablesSaturate) {
  auto t = std::make_unique<Tables>();
  t->biasMeans[1][0] = 1e30f;
  t->biasMeans[1][1] = -1e30f;
  t->biasMeans[1][2] = std::nanf("");
  t->biasMeans[1][3] = INFINITY;
  const uint8_t n[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  EXPECT_EQ(ressyn::ClassFilter(*t, 1, Neighbourhood(n).window()), (Block{255, 0, 0, 255}));
}

// Grey sources have the samples as luminance. Plane 1 (threshold 13) is busy
// wherever the neighbourhood reaches 13 from the centre; planes 0 and 2 stay
// flat below 25 and 68.
TEST(ResSyn, EachBusyPixelTakesReplicationTheKernelOrItsClassFilter) {
  enum Path { kReplicate, kKernel, kClassFilter };
  struct Case {
    uint8_t n[3][3];
    bool plane0Busy;
    Path path;
  };
  const Case cases[] = {
      {{{114, 100, 101}, {102, 100, 103}, {101, 102, 101}}, false, kReplicate},   // range 14
      {{{130, 100, 100}, {100, 100, 100}, {100, 120, 110}}, true, kReplicate},    // n 6
      {{{140, 140, 140}, {100, 100, 100}, {140, 140, 140}}, true, kReplicate},    // n 3 -> 6
      {{{120, 110, 105}, {96, 100, 100}, {103, 107, 101}}, false, kKernel},       // range 24
      {{{140, 140, 107}, {100, 100, 100}, {140, 140, 140}}, true, kKernel},       // n 3 -> 1, range 40
      {{{40, 110, 100}, {95, 100, 160}, {100, 60, 104}}, true, kClassFilter},     // n 3 -> 2, range 120
  };
  for (const Case& k : cases) {
    PlaneImage source(5, 5, 100);
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) source.at(p, r + 1, c + 1) = k.n[r][c];
    // The class of the classified case sits exactly on its normalised features.
    float f[kFeatures];
    const uint8_t* lines[3][5];
    ressyn::Window w[3];
    for (int p = 0; p < 3; ++p) {
      for (int r = 0; r < 5; ++r) lines[p][r] = source.lines(p)[r];
      w[p] = {lines[p], 2};
    }
    ressyn::LuminanceFeatures(w, f);
    auto t = FarTables();
    ressyn::Normalise(f, ressyn::Analyse(f).sumSquares, t->centres[17]);
    for (int q = 0; q < ressyn::kOutputs; ++q) t->biasMeans[17][q] = 10.0f * (q + 1);

    PlaneImage destination(2, 2);
    ASSERT_EQ(ressyn::ResSyn(*t, &source.descriptor(), &destination.descriptor()), 0);
    const Block replicated{100, 100, 100, 100};
    const Block expected = k.path == kReplicate ? replicated
                           : k.path == kKernel  ? ressyn::FixedKernel(w[1])
                                                : Block{110, 120, 130, 140};
    for (int p = 0; p < 3; ++p) {
      const bool busy = p == 1 || (p == 0 && k.plane0Busy);
      const Block got{destination.at(p, 0, 0), destination.at(p, 0, 1), destination.at(p, 1, 0), destination.at(p, 1, 1)};
      EXPECT_EQ(got, busy ? expected : replicated) << "plane " << p << " path " << k.path << " n00 " << int(k.n[0][0]);
    }
  }
}

TEST(ResSyn, AClassifiedPixelNearestClassZeroTakesTheKernel) {
  PlaneImage source(5, 5, 100);
  // Plane 1 only: luminance features -7, 6, 62, -44, 12, 3, -4, -13.
  const uint8_t n[3][3] = {{90, 110, 200}, {30, 100, 120}, {105, 95, 80}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) source.at(1, r + 1, c + 1) = n[r][c];
  auto t = FarTables();
  for (float& c : t->centres[0]) c = 0.0f;
  for (auto& bm : t->biasMeans) bm[0] = 50.0f;  // would show if a filter ran
  PlaneImage destination(2, 2);
  ASSERT_EQ(ressyn::ResSyn(*t, &source.descriptor(), &destination.descriptor()), 0);
  const uint8_t* lines[5] = {source.lines(1)[0], source.lines(1)[1], source.lines(1)[2], source.lines(1)[3],
                             source.lines(1)[4]};
  const Block kernel = ressyn::FixedKernel({lines, 2});
  const Block got{destination.at(1, 0, 0), destination.at(1, 0, 1), destination.at(1, 1, 0), destination.at(1, 1, 1)};
  EXPECT_EQ(got, kernel);
}

}  // namespace
