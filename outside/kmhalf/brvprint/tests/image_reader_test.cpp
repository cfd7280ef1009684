// The image readers: every PNG colour type and the binary PNM forms come out
// as blue-green-red rows on white; broken files are refused with a message.
#include <gtest/gtest.h>

#include <png.h>
#include <sched.h>
#include <zlib.h>

#include <cstring>

#include "image_files.h"
#include "image_reader.h"

namespace brvprint {
namespace {

using brvprint_test::PngSpec;
using Bytes = std::vector<uint8_t>;

// GoogleTest builds a new fixture object for each test, so folder_ is made afresh and tests that
// use the same file name, such as tall.png, do not share a file.
class Images : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return folder_ + "/" + name; }

  // All rows of an image, 3 bytes a pixel, no padding.
  Bytes ReadAll(const std::string& path) {
    std::string error;
    auto r = OpenImage(path, &error);
    EXPECT_TRUE(r) << error;
    if (!r) return {};
    Bytes out(size_t(r->Width()) * 3 * size_t(r->Height()));
    // In two calls, as the band reader does.
    const int32_t first = r->Height() / 2;
    // For an image of one row, first is 0: this call asks for no rows and must still succeed,
    // leaving the row to the second call.
    EXPECT_TRUE(r->ReadRows(out.data(), first, size_t(r->Width()) * 3)) << r->Error();
    EXPECT_TRUE(r->ReadRows(out.data() + size_t(first) * 3 * size_t(r->Width()), r->Height() - first,
                            size_t(r->Width()) * 3))
        << r->Error();
    return out;
  }

  std::string folder_ = brvprint_test::TempFolder();
};

// Each case is written with libpng and read back. In "rgb16" the sample 0x1234 comes out as its
// high byte 0x12. In "grey1" the row byte 0x40 starts with the bits 0 and 1, so it gives black,
// then white. In "rgba" black at alpha 128 leaves 255 - 128 = 127 of the white.
TEST_F(Images, PngColourTypesComeOutAsBgrOnWhite) {
  struct Case {
    const char* name;
    PngSpec spec;
    Bytes expected;  // 2 x 2 pixels, B G R
  } cases[] = {
      {"rgb", {2, 2, PNG_COLOR_TYPE_RGB, 8, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}, {}, {}},
       {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10}},
      {"rgb16", {2, 1, PNG_COLOR_TYPE_RGB, 16, false, {0xFF, 0xFF, 0, 0, 0x12, 0x34, 0, 0, 0x80, 0x00, 0xFF, 0xFF}, {}, {}},
       {0x12, 0, 0xFF, 0xFF, 0x80, 0}},
      {"grey", {2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {0, 100, 200, 255}, {}, {}},
       {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}},
      {"grey1", {2, 2, PNG_COLOR_TYPE_GRAY, 1, false, {0x40, 0x80}, {}, {}},
       {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
      // Half-covered black over white paper is mid grey; transparent is white.
      {"rgba", {2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {0, 0, 0, 128, 9, 9, 9, 0}, {}, {}},
       {127, 127, 127, 255, 255, 255}},
      {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1}, {1, 2, 3, 200, 100, 50}, {255, 0}},
       {3, 2, 1, 255, 255, 255}},
      {"interlaced", {2, 2, PNG_COLOR_TYPE_RGB, 8, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}},
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.name) + ".png");
    ASSERT_TRUE(brvprint_test::WritePng(path, c.spec)) << c.name;
    EXPECT_EQ(ReadAll(path), c.expected) << c.name;
  }
}

// Samples are scaled from the file's maximum to 255: with maximum 15, a 7 becomes 7 * 255 / 15 =
// 119. With 65535 a sample takes two bytes, high byte first, so 0x80 0x00 becomes 128. The pixel
// strings are built with an explicit length because they contain zero bytes, at which a plain
// literal would end.
TEST_F(Images, PnmFormsAndMaximumValues) {
  struct Case {
    const char* name;
    std::string bytes;
    Bytes expected;
  } cases[] = {
      {"p6", std::string("P6\n# made by hand\n2 1\n255\n") + std::string("\x01\x02\x03\xFF\x80\x00", 6),
       {3, 2, 1, 0, 0x80, 0xFF}},
      {"p6-15", std::string("P6 1 1 15 ") + std::string("\x0F\x00\x07", 3), {119, 0, 255}},
      {"p6-16bit", std::string("P6\n1 1\n65535\n") + std::string("\xFF\xFF\x80\x00\x00\x00", 6), {0, 128, 255}},
      {"p5", std::string("P5\n2 1\n255\n") + std::string("\x00\xC8", 2), {0, 0, 0, 200, 200, 200}},
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.name) + ".ppm");
    brvprint_test::WriteFile(path, c.bytes);
    EXPECT_EQ(ReadAll(path), c.expected) << c.name;
  }
  // Rows long enough to be swapped in blocks, with every length of tail.
  for (int width : {5, 6, 11, 16, 37}) {
    std::string pixels;
    Bytes expected;
    for (int i = 0; i < width * 2; ++i) {
      // Neighbouring bytes differ, so a channel left unswapped shows up. The values wrap at 256:
      // pixel 37 has red 259, stored as 3.
      const uint8_t r = uint8_t(i * 7), g = uint8_t(i * 7 + 1), b = uint8_t(i * 7 + 2);
      pixels += {char(r), char(g), char(b)};
      expected.insert(expected.end(), {b, g, r});
    }
    const std::string path = Path("wide" + std::to_string(width) + ".ppm");
    brvprint_test::WriteFile(path, "P6\n" + std::to_string(width) + " 2\n255\n" + pixels);
    EXPECT_EQ(ReadAll(path), expected) << width;
  }
}

// Every case must fail in OpenImage itself, before any row is asked for. The PNG cases are made by
// editing the bytes of one good file, so each differs from a readable image only in the damage
// named.
TEST_F(Images, BrokenFilesAreRefusedAtOpen) {
  PngSpec good{4, 4, PNG_COLOR_TYPE_RGB, 8, false, Bytes(48, 7), {}, {}};
  ASSERT_TRUE(brvprint_test::WritePng(Path("good.png"), good));
  const std::string png = brvprint_test::ReadFile(Path("good.png"));
  std::string badHeaderCrc = png;
  badHeaderCrc[29] ^= 0x55;  // a CRC byte of the header chunk
  // 10000 x 10000, interlaced: 300 MB decoded at once; only the header counts.
  std::string interlaced = png;
  // Width and height are four-byte numbers at offsets 16 and 20, high byte first: 0x2710 is 10000.
  for (size_t at : {16, 20}) interlaced.replace(at, 4, std::string("\x00\x00\x27\x10", 4));
  interlaced[28] = 1;
  // The header's checksum covers its type and data, 17 bytes from offset 12. It has to be computed
  // again after the edits, or the file would fail as a bad checksum, like crc.png, and not for its
  // size.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(interlaced.data() + 12), 17);
  // Stored high byte first, in bytes 29 to 32.
  for (int i = 0; i < 4; ++i) interlaced[29 + size_t(i)] = char(crc >> (24 - 8 * i));
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // after "path: "
  } cases[] = {
      {"empty.png", "", "not a PNG, PPM or PGM image"},
      {"text.png", "hello", "not a PNG, PPM or PGM image"},
      {"cut.png", png.substr(0, 20), "not a readable PNG"},
      {"crc.png", badHeaderCrc, "not a readable PNG"},
      {"interlaced.png", interlaced,
       "an interlaced image is decoded whole, and this one needs more than 256 MiB; save it without interlacing"},
      {"short.ppm", "P6\n2 2\n255\n" + std::string(11, 'x'), "file ends early: 11 bytes of pixels, 12 needed"},
      {"zero.ppm", "P6\n0 2\n255\n", "bad header (width, height and maximum value from 1; sides up to 1048576)"},
      {"huge.ppm", "P6\n2000000 2\n255\n", "bad header (width, height and maximum value from 1; sides up to 1048576)"},
      {"maxval.ppm", "P6\n1 1\n70000\n", "bad header (width, height and maximum value from 1; sides up to 1048576)"},
      {"nospace.ppm", "P6\n1 1\n255x", "bad header: no space before the pixels"},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    brvprint_test::WriteFile(path, c.bytes);
    std::string error;
    EXPECT_FALSE(OpenImage(path, &error)) << c.name;
    EXPECT_EQ(error.substr(0, path.size() + 2), path + ": ") << c.name;
    // Only the start of the error is compared, so a reader may add detail after the expected
    // message.
    EXPECT_EQ(error.substr(0, path.size() + 2 + c.message.size()), path + ": " + c.message) << c.name;
  }
  std::string error;
  EXPECT_FALSE(OpenImage(Path("missing.png"), &error));
  EXPECT_EQ(error, Path("missing.png") + ": No such file or directory");
}

TEST_F(Images, CorruptPngDataFailsTheReadNotTheProcess) {
  // Rows of noise compress poorly, so the image data span the file's middle.
  Bytes noise(64 * 64 * 3);
  uint32_t seed = 1;
  // A fixed seed gives the same noise on each run. The product wraps at 32 bits, and the byte is
  // taken from bit 16 up because the low bits of such a generator repeat quickly.
  for (auto& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  PngSpec spec{64, 64, PNG_COLOR_TYPE_RGB, 8, false, noise, {}, {}};
  ASSERT_TRUE(brvprint_test::WritePng(Path("noise.png"), spec));
  const std::string png = brvprint_test::ReadFile(Path("noise.png"));
  // Two kinds of damage: the file cut in half, and 64 bytes in its middle inverted. Both leave the
  // header whole, so OpenImage must succeed and the fault may only appear in ReadRows.
  for (const std::string& broken : {png.substr(0, png.size() / 2), [&] {
                                      std::string s = png;
                                      for (size_t i = s.size() / 2; i < s.size() / 2 + 64; ++i) s[i] = char(~s[i]);
                                      return s;
                                    }()}) {
    brvprint_test::WriteFile(Path("broken.png"), broken);
    std::string error;
    auto r = OpenImage(Path("broken.png"), &error);
    ASSERT_TRUE(r) << error;
    Bytes rows(64 * 3 * 64);
    EXPECT_FALSE(r->ReadRows(rows.data(), 64, 64 * 3));
    EXPECT_NE(r->Error().find("broken.png: corrupt image data"), std::string::npos) << r->Error();
    // It stays failed.
    EXPECT_FALSE(r->ReadRows(rows.data(), 1, 64 * 3));
  }
}

// A tall image gives the same rows, and the same failure on damaged data,
// whatever processors the process may run on.
TEST_F(Images, TallPngGivesTheRowsOfOneProcessor) {
  constexpr int kWidth = 50, kHeight = 700;
  uint32_t seed = 7;
  auto noise = [&](size_t n) {
    Bytes b(n);
    // Every fifth byte rises slowly with i, the rest are noise, so the data are neither flat nor
    // wholly random. The seed is captured by reference, so the second image carries on the
    // sequence and does not repeat the first.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 5 ? (seed = seed * 1103515245 + 12345) >> 16 : i / 97);
    return b;
  };
  const PngSpec specs[] = {
      {kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8, false, noise(size_t(kWidth) * kHeight * 3), {}, {}},
      {kWidth, kHeight, PNG_COLOR_TYPE_RGBA, 8, false, noise(size_t(kWidth) * kHeight * 4), {}, {}},
  };
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first processor from the allowed set, since the system refuses a mask with none that
  // the process may use.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  // Every row one call at a time, as the band reader asks; the rows read
  // before a failure and the error.
  auto read = [&](const std::string& path, bool alone) {
    // Set before OpenImage, so the reader sees a single processor from the start; threads it
    // creates inherit the mask.
    if (alone) sched_setaffinity(0, sizeof one, &one);
    std::string error;
    auto r = OpenImage(path, &error);
    EXPECT_TRUE(r) << error;
    Bytes rows;
    if (r) {
      Bytes row(kWidth * 3);
      // The loop stops at the first refused row without adding it, so rows holds complete good
      // rows only and its size tells where the failure came.
      for (int y = 0; y < kHeight && r->ReadRows(row.data(), 1, row.size()); ++y)
        rows.insert(rows.end(), row.begin(), row.end());
      error = r->Error();
    }
    // Gives back the full set, or the later shared reads would also run on one processor.
    sched_setaffinity(0, sizeof all, &all);
    return std::make_pair(rows, error);
  };
  for (const PngSpec& spec : specs) {
    ASSERT_TRUE(brvprint_test::WritePng(Path("tall.png"), spec));
    const auto shared = read(Path("tall.png"), false), alone = read(Path("tall.png"), true);
    EXPECT_EQ(shared.first.size(), size_t(kWidth) * 3 * kHeight);
    EXPECT_EQ(shared.second, "");
    // Compares the rows and the error text together.
    EXPECT_TRUE(shared == alone) << spec.colorType;

    std::string damaged = brvprint_test::ReadFile(Path("tall.png"));
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = char(~damaged[i]);
    brvprint_test::WriteFile(Path("damaged.png"), damaged);
    const auto brokenShared = read(Path("damaged.png"), false), brokenAlone = read(Path("damaged.png"), true);
    EXPECT_LT(brokenShared.first.size(), size_t(kWidth) * 3 * kHeight);
    EXPECT_NE(brokenShared.second.find("damaged.png: corrupt image data"), std::string::npos) << brokenShared.second;
    // Damaged data must stop both reads after the same number of rows, with the same bytes and the
    // same message.
    EXPECT_TRUE(brokenShared == brokenAlone) << spec.colorType;
  }
}

// Rows taken many at a time, each in a stride of its own, give the image's
// rows, and a reader left before the end lets go of its image.
TEST_F(Images, TallPngReadInPiecesAndLeftEarly) {
  constexpr int kWidth = 40, kHeight = 600;
  Bytes pixels(size_t(kWidth) * kHeight * 3);
  // Without i / 131 the rows would repeat every 32, as 32 * 120 * 7 is a multiple of 256, and a
  // row delivered in the wrong place could pass.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 131);
  ASSERT_TRUE(brvprint_test::WritePng(Path("tall.png"), {kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8, false, pixels, {}, {}}));
  const size_t row = size_t(kWidth) * 3;
  Bytes expected = pixels;  // blue, green, red
  for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
  std::string error;
  // Pieces of 1, 37, 200 and the rest, each row in a stride of its own.
  auto pieces = OpenImage(Path("tall.png"), &error);
  ASSERT_TRUE(pieces) << error;
  // 125 bytes from row to row for 120 bytes of pixels. The 5 bytes between rows are not compared
  // below.
  const size_t stride = row + 5;
  Bytes got(stride * kHeight);
  int y = 0;
  // 1 + 37 + 200 = 238, so the last piece is 362 rows and ends exactly at row 600. Each call must
  // carry on where the one before stopped.
  for (int count : {1, 37, 200, kHeight - 238}) {
    ASSERT_TRUE(pieces->ReadRows(got.data() + stride * size_t(y), count, stride)) << pieces->Error();
    y += count;
  }
  for (y = 0; y < kHeight; ++y)
    ASSERT_EQ(0, std::memcmp(got.data() + stride * size_t(y), expected.data() + row * size_t(y), row)) << y;
  for (int taken : {0, 1, 130}) {
    auto early = OpenImage(Path("tall.png"), &error);
    ASSERT_TRUE(early) << error;
    Bytes rows(row * 130 + 1);
    if (taken) {
      ASSERT_TRUE(early->ReadRows(rows.data(), taken, row));
    }
    // Destroys the reader with rows still unread: before any read, after one row, and after 130 of
    // 600. There is nothing to compare; the test passes if this returns and the next round can
    // open the file again.
    early.reset();
  }
}

TEST_F(Images, RowsPastTheEndAreRefused) {
  brvprint_test::WriteFile(Path("one.ppm"), std::string("P5 1 1 255\n") + '\x10');
  std::string error;
  auto r = OpenImage(Path("one.ppm"), &error);
  ASSERT_TRUE(r) << error;
  uint8_t px[6];
  // Asking for two rows of a one-row image fails without using up the row, so the next call still
  // gets it. This differs from corrupt data, after which a reader stays failed.
  EXPECT_FALSE(r->ReadRows(px, 2, 3));
  EXPECT_TRUE(r->ReadRows(px, 1, 3));
  EXPECT_EQ(px[0], 0x10);
  // The only row has been taken, so even one more is past the end.
  EXPECT_FALSE(r->ReadRows(px, 1, 3));
}

}  // namespace
}  // namespace brvprint
