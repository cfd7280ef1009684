// Procedural natural-looking test images: gradients, 1/f texture, soft-edged
// shapes, text-like strokes and sensor noise, all from a fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace train {

// xoshiro256** seeded through splitmix64: the same stream on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed);
  uint64_t Next();
  double Uniform();                      // [0, 1)
  double Uniform(double low, double high);
  int Below(int n);                      // [0, n)
  double Normal();                       // mean 0, deviation 1 (approximate)

 private:
  uint64_t s_[4];
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> plane[3];
  uint8_t at(int p, int y, int x) const { return plane[p][static_cast<size_t>(y) * width + x]; }
};

Image Synthesise(uint64_t seed, int width, int height);

// 2 x 2 box average, rounded.
Image Downsample(const Image& image);

}  // namespace train
