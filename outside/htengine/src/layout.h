// What a configuration means for the engine: each plane's ink, levels, slots
// and resolution relation to the source, checked once per configuration.
#pragma once

#include <cstdint>
#include <vector>

#include <htengine.h>

#include "kernels.h"
#include "separation.h"
#include "tones.h"

namespace htengine {

struct PlanePlan {
  uint32_t colourCode = 0;
  int levels = 2;  // effective: 2, 3, 4 or 8
  int bits = 1;
  int vertical = 1;  // sample rows per output row
  int firstSlot = 0;
  int xRes = 0, yRes = 0;
  Ink ink = kBlack;
  int factor = 1;  // x duplication; 0 = resampled through a map
  int maskX = 0, maskY = 0;  // threshold array offsets of this plane
  ToneTable tones{};
  bool identity = false;  // tones == ink
  LevelTables levelTables;
};

struct Layout {
  std::vector<PlanePlan> planes;
  int slots = 0;
  int minXRes = 0, minYRes = 0, maxYRes = 0;
  int sourceXRes = 0, sourceYRes = 0;
  uint32_t input = HT_INPUT_RGB8;
  bool diffusion = false;
  Separation separation;
  int inkLimit = 100;
};

// 0, or HT_E_CONFIG for a configuration the engine cannot serve.
int32_t MakeLayout(const HalftoneConfig& config, Layout& layout);

// The configuration fields that shape the engine's state: a new configuration
// that keeps them keeps the diffusion state.
struct ConfigKey {
  std::vector<uint8_t> bytes;
  bool operator==(const ConfigKey&) const = default;
};
ConfigKey KeyOf(const HalftoneConfig& config);

}  // namespace htengine
