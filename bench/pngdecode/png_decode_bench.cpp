// The standard page's photo (Letter at 300 dpi, RGB, zlib level 6, as the
// page benches write it) decoded to blue, green, red rows by each library
// the PNG reader could be built on:
//
//   libpng     row by row (the reader's streaming read)
//   libspng    row by row, progressive decoding
//   libdeflate the whole image inflated in one call, then unfiltered: it
//              has no streaming interface, so it needs the whole compressed
//              stream and every inflated row in memory at once
//
// Reports megapixels a second and the rows' bytes held at once.
#include <benchmark/benchmark.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if HAVE_SPNG
#include <spng.h>
#endif
#if HAVE_DEFLATE
#include <libdeflate.h>
#endif

#include "photo_synth.h"

namespace {

// Letter at 300 dpi is 8.5 x 300 = 2550 by 11 x 300 = 3300 pixels. The row buffers and the
// libdeflate image size are computed from these constants, not from the file's header, so the
// photo must be written at this size.
constexpr int32_t kWidth = 2550, kHeight = 3300;

// The photo, written once per run into a folder of its own.
struct Photo {
  // A non-empty error is the sign of failure: the constructor does not throw, and each bench tests
  // it before decoding.
  std::string folder, path, error;
  Photo() {
    // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer
    // to a literal.
    char name[] = "/tmp/png-decode-XXXXXX";
    if (!mkdtemp(name)) {
      error = "no temporary folder";
      return;
    }
    folder = name;
    path = folder + "/photo.png";
    samples::WritePhotoPng(path, kWidth, kHeight, 6, &error);
  }
  // rmdir removes only an empty folder, so the photo has to go first.
  ~Photo() {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
};

// The first bench to call this pays for synthesising and writing the photo. The benches call it
// ahead of their timed loops, so that cost stays out of the figures, and the files go when the
// static is destroyed at exit.
const Photo& ThePhoto() {
  static Photo photo;
  return photo;
}

void Report(benchmark::State& state, size_t heldBytes) {
  // kIsRate divides by the elapsed time. One iteration counts 2550 x 3300 / 1e6 = 8.415
  // megapixels.
  state.counters["Mpixel_per_s"] =
      benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
  state.counters["held_bytes"] = double(heldBytes);
}

// Reads one byte in 97, enough to make the decoded row count as used at little cost: 79 bytes of a
// 7650-byte row. As 97 leaves 1 when divided by 3, successive samples move through all three
// colour channels.
uint32_t Checksum(const uint8_t* row, size_t bytes, uint32_t sum) {
  for (size_t i = 0; i < bytes; i += 97) sum = sum * 31 + row[i];
  return sum;
}

// Decodes the whole file through one row buffer, which must hold a full row of 3 bytes a pixel.
// The file is opened and the structs are built anew on each call, so that is part of the measured
// time.
bool DecodeLibpng(const std::string& path, std::vector<uint8_t>& row, uint32_t* sum) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // With no error handler given, libpng reports errors by jumping back here with a nonzero value.
  // ok is set only after the last row, so a jump leaves it false, and both ways out reach the
  // clean-up below.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
#if defined(PNG_IGNORE_ADLER32)
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    // Transformations must be requested before png_read_update_info, which brings the row layout
    // into line with them.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const int32_t h = int32_t(png_get_image_height(png, info));
    for (int32_t y = 0; y < h; ++y) {
      png_read_row(png, row.data(), nullptr);
      *sum = Checksum(row.data(), row.size(), *sum);
    }
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

// The row buffer is allocated once outside the loop, and it is all that is reported as held; the
// library's internal buffers are not counted.
void BM_Libpng(benchmark::State& state) {
  const Photo& photo = ThePhoto();
  if (!photo.error.empty()) return state.SkipWithError(photo.error.c_str());
  std::vector<uint8_t> row(size_t(kWidth) * 3);
  uint32_t sum = 0;
  for (auto _ : state)
    if (!DecodeLibpng(photo.path, row, &sum)) return state.SkipWithError("libpng failed");
  // Uses the sum, so that the compiler cannot drop the work that leads to it.
  benchmark::DoNotOptimize(sum);
  Report(state, row.size());
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

#if HAVE_SPNG
bool DecodeLibspng(const std::string& path, std::vector<uint8_t>& row, uint32_t* sum) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  spng_ctx* ctx = spng_ctx_new(0);
  bool ok = spng_set_png_file(ctx, f) == 0;
  // The chunks' own checks stay; the stream's sum over the inflated bytes
  // is skipped, as the libpng reader does.
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  // In progressive mode this call takes no output buffer and only prepares the decoder; the rows
  // come from spng_decode_row.
  ok = ok && spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) == 0;
  int rc = 0;
  while (ok && rc == 0) {
    // The last row arrives together with SPNG_EOI, not before it. That row is therefore still
    // swapped and summed, and the loop condition then ends the loop; any other nonzero code leaves
    // at once and makes the result false.
    rc = spng_decode_row(ctx, row.data(), row.size());
    if (rc != 0 && rc != SPNG_EOI) break;
    // The format asked for is RGB, so red and blue are exchanged here to match the blue, green,
    // red rows of the other decoders.
    for (size_t i = 0; i < row.size(); i += 3) std::swap(row[i], row[i + 2]);
    *sum = Checksum(row.data(), row.size(), *sum);
  }
  ok = ok && rc == SPNG_EOI;
  spng_ctx_free(ctx);
  std::fclose(f);
  return ok;
}

void BM_Libspng(benchmark::State& state) {
  const Photo& photo = ThePhoto();
  if (!photo.error.empty()) return state.SkipWithError(photo.error.c_str());
  std::vector<uint8_t> row(size_t(kWidth) * 3);
  uint32_t sum = 0;
  for (auto _ : state)
    if (!DecodeLibspng(photo.path, row, &sum)) return state.SkipWithError("libspng failed");
  benchmark::DoNotOptimize(sum);
  Report(state, row.size());
}
BENCHMARK(BM_Libspng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

#if HAVE_DEFLATE
// PNG stores its integers with the most significant byte first.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Undoes a row's filter in place (3 bytes a pixel); prior is the row above.
void Unfilter(uint8_t type, uint8_t* row, const uint8_t* prior, size_t bytes) {
  // Filter arithmetic is modulo 256, hence the casts back to a byte. Type 0 means unfiltered and
  // falls to the default. Working left to right in place matters: row[i - 3] must already hold its
  // restored value.
  switch (type) {
    case 1:
      for (size_t i = 3; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - 3]);
      break;
    case 2:
      for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + prior[i]);
      break;
    case 3:
      // The sum is formed in int, so it keeps its ninth bit: 200 and 100 average to 150.
      for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + (((i >= 3 ? row[i - 3] : 0) + prior[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < bytes; ++i) {
        // Paeth: left, above and above-left, with zero standing in for pixels before the row's
        // start. The neighbour nearest to a + b - c wins, ties going to a, then b. With a = 10, b
        // = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is added.
        const int a = i >= 3 ? row[i - 3] : 0, b = prior[i], c = i >= 3 ? prior[i - 3] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        row[i] = uint8_t(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
      }
      break;
    default:
      break;
  }
}

bool DecodeLibdeflate(const std::string& path, libdeflate_decompressor* d, std::vector<uint8_t>& file,
                      std::vector<uint8_t>& stream, std::vector<uint8_t>& image, uint32_t* sum) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  file.resize(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  const bool read = std::fread(file.data(), 1, file.size(), f) == file.size();
  std::fclose(f);
  if (!read || file.size() < 8) return false;
  stream.clear();
  // Chunks start after the 8-byte signature. Each has 12 bytes besides its data: length, type and
  // a CRC, which is stepped over. A length reaching past the file's end fails the decode.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(&file[at]);
    if (at + 12 + length > file.size()) return false;
    // The compressed stream may be split over several IDAT chunks, and the one-shot inflate needs
    // it joined.
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) stream.insert(stream.end(), &file[at + 8], &file[at + 8] + length);
    at += 12 + length;
  }
  const size_t rowBytes = size_t(kWidth) * 3;
  // Each inflated row carries a leading filter byte, so it takes 7651 bytes and the image
  // 25,248,300.
  image.resize((rowBytes + 1) * kHeight);
  size_t got = 0;
  // Because got is passed, libdeflate reports success for a short output too; the size comparison
  // is what catches that.
  if (libdeflate_zlib_decompress(d, stream.data(), stream.size(), image.data(), image.size(), &got) !=
          LIBDEFLATE_SUCCESS ||
      got != image.size())
    return false;
  // The row above the first counts as all zeros.
  std::vector<uint8_t> zero(rowBytes, 0);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = &image[size_t(y) * (rowBytes + 1)];
    // row points at the filter byte, so row - rowBytes is the first pixel byte of the row above,
    // already unfiltered.
    Unfilter(row[0], row + 1, y ? row - rowBytes : zero.data(), rowBytes);
  }
  // The swap waits for a pass of its own: the filters predict from neighbours in the file's
  // channel order, so a row swapped early would spoil the one below.
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = &image[size_t(y) * (rowBytes + 1) + 1];
    for (size_t i = 0; i < rowBytes; i += 3) std::swap(row[i], row[i + 2]);
    *sum = Checksum(row, rowBytes, *sum);
  }
  return true;
}

void BM_Libdeflate(benchmark::State& state) {
  const Photo& photo = ThePhoto();
  if (!photo.error.empty()) return state.SkipWithError(photo.error.c_str());
  // The decompressor and the three vectors live across iterations, so later rounds reuse their
  // memory.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t> file, stream, image;
  uint32_t sum = 0;
  for (auto _ : state)
    if (!DecodeLibdeflate(photo.path, d, file, stream, image, &sum)) {
      libdeflate_free_decompressor(d);
      return state.SkipWithError("libdeflate failed");
    }
  libdeflate_free_decompressor(d);
  benchmark::DoNotOptimize(sum);
  // All three buffers are alive together: the file, the joined stream and the inflated image.
  Report(state, file.size() + stream.size() + image.size());
}
BENCHMARK(BM_Libdeflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

}  // namespace

BENCHMARK_MAIN();
