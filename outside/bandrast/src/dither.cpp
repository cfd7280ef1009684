#include "dither.h"

namespace bandrast {

namespace {

// Bayer's recursive order: neighbours in it lie far apart on the tile.
constexpr uint8_t kBayer[kDitherSize][kDitherSize] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// The cells' thresholds on the channel's scale.
struct Thresholds {
  uint8_t at[kDitherSize][kDitherSize];
  constexpr Thresholds() : at{} {
    for (int y = 0; y < kDitherSize; ++y)
      for (int x = 0; x < kDitherSize; ++x)
        at[y][x] = uint8_t((kBayer[y][x] * 255 + 127) / (kDitherSize * kDitherSize));
  }
};
constexpr Thresholds kThresholds;

// The tile's side is a power of two, so a mask wraps negative positions too.
static_assert((kDitherSize & (kDitherSize - 1)) == 0);
constexpr int Wrap(int v) { return v & (kDitherSize - 1); }

}  // namespace

uint8_t Luminance(uint32_t colour) {
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return uint8_t((299u * r + 587u * g + 114u * b) / 1000u);
}

// A channel stays without ink where it exceeds the cell's threshold: 255
// nowhere inked, 0 everywhere.
uint8_t Dithered(uint8_t channel, int x, int y) {
  return channel > kThresholds.at[Wrap(y)][Wrap(x)] ? 255 : 0;
}

void DitherRow(uint8_t* values, int n, int x, int y) {
  // The row's thresholds from x on, repeated over a block that the compare
  // below takes whole, so it needs no index arithmetic per pixel.
  constexpr int kBlock = 64;
  static_assert(kBlock % kDitherSize == 0);
  const uint8_t* row = kThresholds.at[Wrap(y)];
  uint8_t threshold[kBlock];
  for (int i = 0; i < kBlock; ++i) threshold[i] = row[Wrap(x + i)];
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t* v = values + i;
    for (int j = 0; j < kBlock; ++j) v[j] = v[j] > threshold[j] ? 255 : 0;
  }
  for (int j = 0; i + j < n; ++j) values[i + j] = values[i + j] > threshold[j] ? 255 : 0;
}

}  // namespace bandrast
