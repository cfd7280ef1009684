/*
 * Paints a landscape from formulas and writes it as an 8-bit RGB PNG. Each pixel follows from its
 * position and the picture's size alone, with a hash in place of random numbers, so rows can be
 * made in any order and nothing is kept between them. WritePhotoPng holds a single row buffer, has
 * PhotoRow fill it and hands it to libpng, from the top row down.
 */
#include "photo_synth.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace samples {
namespace {

uint32_t Hash(int32_t x, int32_t y) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u;
  h ^= h >> 13;
  h *= 0x85EBCA6Bu;
  return h ^ (h >> 16);
}

// Smooth noise in [0, 1) over a grid of `cell` units.
double Noise(double x, double y, double cell) {
  // Each grid corner has a hashed value; the weight t * t * (3 - 2 * t) is flat at 0 and 1, so
  // neighbouring cells meet without a crease.
  x /= cell;
  y /= cell;
  const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  auto v = [](int32_t a, int32_t b) { return (Hash(a, b) & 0xFFFF) / 65536.0; };
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * s(fx);
  const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * s(fx);
  return top + (bottom - top) * s(fy);
}

// The limits come before the rounding half: 300 becomes 255.5 and is cut to 255.
uint8_t Clamp(double v) { return uint8_t(std::clamp(v, 0.0, 255.0) + 0.5); }

}  // namespace

void PhotoRow(int32_t width, int32_t height, int32_t y, uint8_t* rgb) {
  // Coordinates in a 1000-unit-high picture, whatever its pixel size.
  const double scale = 1000.0 / std::max(height, 1);
  const double v = y * scale;
  const double horizon = 560, lake = 760;
  for (int32_t x = 0; x < width; ++x, rgb += 3) {
    const double u = x * scale;
    double r, g, b;
    const double ridge = 430 + 60 * std::sin(u / 90) + 35 * std::sin(u / 37 + 1) + 40 * Noise(u, 0, 60);
    const double hill = 600 + 30 * std::sin(u / 160 + 2) + 25 * Noise(u, 7, 90);
    double sv = v >= lake ? 2 * lake - v : v;  // the lake mirrors what lies above it
    // The ridge stays under 565 and the hill line starts at 570, so there is always a band of
    // mountains between them.
    if (sv < ridge) {
      const double t = sv / horizon;
      r = 70 + 150 * t;
      g = 120 + 110 * t;
      b = 210 + 40 * t;
      const double sun = std::hypot(u - 0.72 * width * scale, sv - 180);
      if (sun < 55) r = g = 255, b = 225;
      else if (sun < 160) {
        // Falls from 1 at the disc's edge (160 - 55 = 105) to 0 at 160 units.
        const double glow = (160 - sun) / 105;
        r += 80 * glow;
        g += 60 * glow;
        b += 10 * glow;
      }
      const double cloud = Noise(u, sv * 3, 120) * Noise(u, sv, 45);
      if (cloud > 0.35) r = g = b = 255 - (1 - cloud) * 60;
    } else if (sv < hill) {
      const double shade = Noise(u, sv, 25);
      r = 90 + 40 * shade;
      g = 95 + 45 * shade;
      b = 120 + 40 * shade;
    } else {
      const double shade = Noise(u, sv, 12) * 0.6 + Noise(u, sv, 50) * 0.4;
      r = 40 + 90 * shade;
      g = 110 + 90 * shade;
      b = 30 + 40 * shade;
    }
    if (v >= lake) {
      r = r * 0.55 + 10;
      g = g * 0.6 + 30;
      b = b * 0.7 + 60;
    }
    // From -8 to 8, the same for all three channels, so grain shifts brightness and not hue.
    const double grain = double(int(Hash(x, y) % 17) - 8);
    rgb[0] = Clamp(r + grain);
    rgb[1] = Clamp(g + grain);
    rgb[2] = Clamp(b + grain);
  }
}

bool WritePhotoPng(const std::string& path, int32_t width, int32_t height, int level, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(width) * 3);
  uint8_t* data = row.data();
  bool ok = false;
  // libpng reports an error by jumping back here. The row buffer is made before this point, so a
  // jump skips no destructor, and ok is set only after the last write, so a jump finds it false.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
      PhotoRow(width, height, y, data);
      png_write_row(png, data);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) *error = path + ": cannot write the PNG";
  return ok;
}

}  // namespace samples
