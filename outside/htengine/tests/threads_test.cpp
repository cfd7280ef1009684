// The planes of a band diffused on several threads give the very bytes one
// thread gives, for every plane layout the engine takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <htengine.h>
#include <plat/testing.h>

#include "fake_caller.h"
#include "world.h"

namespace {

using httest::Config;
using httest::FakeCaller;
using httest::Plane;

struct LayoutCase {
  const char* name;
  std::vector<PlaneDescriptor> planes;
};

// Black, colour and six-colour layouts, two to eight levels, black above the
// colour resolution, a plane resampled from the source (450 dpi) and one with
// two sample rows per output row.
std::vector<LayoutCase> Layouts() {
  return {
      {"black alone", {Plane(0, 2)}},
      {"black 600 alone", {Plane(0, 4, 600, 600)}},
      {"colour", {Plane(2, 2), Plane(4, 2), Plane(6, 2)}},
      {"colour four levels", {Plane(2, 4), Plane(4, 4), Plane(6, 4)}},
      {"black 600 and colour", {Plane(0, 2, 600, 600), Plane(2, 2), Plane(4, 2), Plane(6, 2)}},
      {"black 600 and colour four levels", {Plane(0, 2, 600, 600), Plane(2, 4), Plane(4, 4), Plane(6, 4)}},
      {"mixed levels", {Plane(0, 3), Plane(2, 8), Plane(4, 2), Plane(6, 4)}},
      {"six colours", {Plane(0, 2, 600, 600), Plane(2, 2), Plane(3, 2), Plane(4, 2), Plane(5, 2), Plane(6, 2)}},
      {"six colours multi-level", {Plane(0, 4), Plane(2, 4), Plane(3, 3), Plane(4, 4), Plane(5, 3), Plane(6, 8)}},
      {"resampled and tall planes", {Plane(0, 2, 450, 300), Plane(2, 2, 300, 600), Plane(4, 4), Plane(6, 2, 600, 300)}},
  };
}

// A random source of `rows` rows in the input format.
FakeCaller RandomSource(uint32_t format, int width, int rows, std::mt19937& random) {
  FakeCaller caller(format, width);
  if (format == HT_INPUT_INDEX8) {
    caller.AddIndexRows(rows, 0);
    for (int i = 0; i < 256; ++i) caller.SetPalette(i, uint8_t(random()), uint8_t(random()), uint8_t(random()));
  } else {
    caller.AddRgbRows(rows, 0, 0, 0);
  }
  const int planes = format == HT_INPUT_INDEX8 ? 1 : 3;
  const int bytes = format == HT_INPUT_RGB1 ? (width + 7) / 8 : width;
  for (int k = 0; k < planes; ++k)
    for (int r = 0; r < rows; ++r) {
      // Smooth stretches (which diffuse into patterns) broken by noise, and
      // white and full ink, which pass no error on.
      uint8_t* row = caller.Row(k, r);
      for (int x = 0; x < bytes; ++x) {
        const uint32_t kind = random() % 8;
        row[x] = kind == 0 ? 0 : kind == 1 ? 255 : kind < 5 ? uint8_t(random()) : uint8_t((x * 7 + r * 3 + k * 50) & 255);
      }
    }
  return caller;
}

// A world of `threads` threads with the fake caller's callbacks, its job and
// page started.
void Open(htengine::World& world, int threads) {
  world.SetThreads(threads);
  static const HalftoneCallbacks callbacks = FakeCaller::Callbacks();
  EXPECT_EQ(world.SetCallbacks(&callbacks), 0);
  EXPECT_EQ(world.StartJob(), 0);
  EXPECT_EQ(world.StartPage(), 0);
}

// Every row sent for the source in three bands with a blank stretch between
// the second and third, by a world of `threads` threads. The last band is
// longer than the rings of rows read and filled ahead.
std::vector<std::vector<FakeCaller::SentSlot>> Halftoned(const LayoutCase& layout, uint32_t format, uint32_t quality,
                                                          int threads, FakeCaller source) {
  htengine::World world;
  Open(world, threads);
  std::vector<PlaneDescriptor> planes = layout.planes;
  source.Layout(planes, 300);
  HalftoneConfig config = Config(planes, format, quality);
  const int bands[] = {17, 1, 90};
  int at = 0;
  for (int b = 0; b < 3; ++b) {
    source.Rewind(at);
    EXPECT_EQ(world.Configure(&config, &source), 0);
    EXPECT_EQ(world.Band(bands[b], &source), 0);
    at += bands[b];
    if (b == 1) {
      EXPECT_EQ(world.Skip(5), 0);
    }
  }
  EXPECT_EQ(world.EndPage(), 0);
  EXPECT_EQ(world.EndJob(), 0);
  return source.sent;
}

TEST(Threads, SeveralThreadsGiveTheBytesOfOne) {
  plat::testing::TempRoot root;
  std::mt19937 random(20261219);
  const struct {
    uint32_t format, quality;
  } inputs[] = {{HT_INPUT_RGB8, HT_QUALITY_NORMAL}, {HT_INPUT_RGB8, HT_QUALITY_DRAFT}, {HT_INPUT_RGB1, HT_QUALITY_NORMAL},
                {HT_INPUT_INDEX8, HT_QUALITY_DRAFT}, {HT_INPUT_RGB8, HT_QUALITY_BEST}};
  for (const LayoutCase& layout : Layouts())
    for (const auto& input : inputs) {
      const int width = 37 + int(random() % 300);  // odd widths, so rows end inside a byte
      const FakeCaller source = RandomSource(input.format, width, 108, random);
      const auto alone = Halftoned(layout, input.format, input.quality, 1, source);
      ASSERT_FALSE(alone.empty());
      for (int threads : {2, 3, 4, 6}) {
        const auto shared = Halftoned(layout, input.format, input.quality, threads, source);
        ASSERT_EQ(shared.size(), alone.size());
        for (size_t r = 0; r < alone.size(); ++r)
          for (size_t s = 0; s < alone[r].size(); ++s) {
            const std::string where = std::string(layout.name) + ", input " + std::to_string(input.format) +
                                      ", quality " + std::to_string(input.quality) + ", " + std::to_string(threads) +
                                      " threads, row " + std::to_string(r) + ", slot " + std::to_string(s);
            ASSERT_EQ(shared[r][s].bytes, alone[r][s].bytes) << where;
            ASSERT_EQ(shared[r][s].first, alone[r][s].first) << where;
            ASSERT_EQ(shared[r][s].length, alone[r][s].length) << where;
          }
      }
    }
}

// A failing send ends the band on every thread count: one thread has read
// only the rows sent, several at most the rows of the ring ahead. The world
// serves the next band in full.
TEST(Threads, AFailingSendEndsTheBandOnEveryThread) {
  plat::testing::TempRoot root;
  const std::vector<PlaneDescriptor> planes = {Plane(0, 2, 600, 600), Plane(2, 4), Plane(4, 4), Plane(6, 4)};
  for (int threads : {1, 2, 4}) {
    htengine::World world;
    Open(world, threads);
    FakeCaller caller(HT_INPUT_RGB8, 90);
    caller.AddRgbRows(100, 60, 120, 200);
    std::vector<PlaneDescriptor> layout = planes;
    caller.Layout(layout, 300);
    HalftoneConfig config = Config(layout, HT_INPUT_RGB8, HT_QUALITY_BEST);
    caller.failSendAt = 5;
    caller.failCode = -4321;
    ASSERT_EQ(world.Configure(&config, &caller), 0);
    EXPECT_EQ(world.Band(60, &caller), -4321) << threads << " threads";
    EXPECT_EQ(caller.sends, 6);
    EXPECT_EQ(caller.gets, 6);
    if (threads == 1)
      EXPECT_EQ(caller.reads, 6);
    else
      EXPECT_LE(caller.reads, 6 + 16) << threads << " threads";

    caller.failSendAt = -1;
    caller.Rewind(60);
    const int sent = caller.sends;
    ASSERT_EQ(world.Configure(&config, &caller), 0);
    EXPECT_EQ(world.Band(40, &caller), 0) << threads << " threads";
    EXPECT_EQ(caller.sends - sent, 40);
    EXPECT_EQ(world.EndPage(), 0);
    EXPECT_EQ(world.EndJob(), 0);
  }
}

// Bands of two layouts in one page, the second with fewer groups than the
// first: the crew is kept (its spare members sleep), and the bytes are those
// of one thread.
TEST(Threads, BandsOfAnotherLayoutInOnePageGiveTheBytesOfOne) {
  plat::testing::TempRoot root;
  std::mt19937 random(5);
  const std::vector<PlaneDescriptor> wide = {Plane(0, 2, 600, 600), Plane(2, 4), Plane(4, 4), Plane(6, 4)};
  const std::vector<PlaneDescriptor> narrow = {Plane(0, 2)};
  auto run = [&](int threads, FakeCaller a, FakeCaller b) {
    htengine::World world;
    Open(world, threads);
    std::vector<PlaneDescriptor> pa = wide, pb = narrow;
    a.Layout(pa, 300);
    b.Layout(pb, 300);
    HalftoneConfig ca = Config(pa, HT_INPUT_RGB8, HT_QUALITY_NORMAL), cb = Config(pb, HT_INPUT_RGB8, HT_QUALITY_NORMAL);
    for (int band = 0; band < 3; ++band) {
      FakeCaller& caller = band == 1 ? b : a;
      HalftoneConfig& config = band == 1 ? cb : ca;
      EXPECT_EQ(world.Configure(&config, &caller), 0);
      EXPECT_EQ(world.Band(20, &caller), 0) << threads << " threads, band " << band;
    }
    EXPECT_EQ(world.EndPage(), 0);
    EXPECT_EQ(world.EndJob(), 0);
    return std::make_pair(a.sent, b.sent);
  };
  const FakeCaller a = RandomSource(HT_INPUT_RGB8, 77, 40, random), b = RandomSource(HT_INPUT_RGB8, 77, 20, random);
  const auto alone = run(1, a, b);
  ASSERT_EQ(alone.first.size(), 40u);
  for (int threads : {3, 4}) {
    const auto shared = run(threads, a, b);
    ASSERT_EQ(shared.first.size(), alone.first.size());
    ASSERT_EQ(shared.second.size(), alone.second.size());
    for (size_t r = 0; r < alone.first.size(); ++r)
      for (size_t s = 0; s < alone.first[r].size(); ++s) EXPECT_EQ(shared.first[r][s].bytes, alone.first[r][s].bytes);
    for (size_t r = 0; r < alone.second.size(); ++r)
      for (size_t s = 0; s < alone.second[r].size(); ++s)
        EXPECT_EQ(shared.second[r][s].bytes, alone.second[r][s].bytes);
  }
}

}  // namespace
