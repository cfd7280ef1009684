#include "dither.h"

namespace bandrast {

namespace {

// Bayer's recursive order: neighbours in it lie far apart on the tile.
constexpr uint8_t kBayer[kDitherSize][kDitherSize] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

int Wrap(int v) {
  const int r = v % kDitherSize;
  return r < 0 ? r + kDitherSize : r;
}

}  // namespace

uint8_t Luminance(uint32_t colour) {
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return uint8_t((299u * r + 587u * g + 114u * b) / 1000u);
}

// A channel stays without ink where it exceeds the cell's threshold: 255
// nowhere inked, 0 everywhere.
uint8_t Dithered(uint8_t channel, int x, int y) {
  const int threshold = (kBayer[Wrap(y)][Wrap(x)] * 255 + 127) / (kDitherSize * kDitherSize);
  return channel > threshold ? 255 : 0;
}

}  // namespace bandrast
