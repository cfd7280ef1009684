// The graphics driver's per-page record: the fields the core fills at
// DCCreate and reads while printing, in record order; the gaps are the
// driver's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vpcaps_records.h"

inline constexpr size_t kPageDataSize = 1328;
inline constexpr size_t kPageDataModeSize = 126;

#pragma pack(push, 2)
struct PUBLICPAGEDATA {
  uint16_t printQuality;
  uint16_t pageWord2;
  uint16_t pageWord3;
  uint16_t media;
  uint16_t pageWord6;
  uint16_t pageWord5;
  uint32_t pageWord4;
  uint32_t pageWord7;
  uint16_t pens;
  uint16_t driver0;
  uint16_t pens2;
  uint16_t clearedWord;
  uint16_t paperSize;
  uint32_t paperBits[2];
  uint8_t driver1[24];
  uint16_t orientation;
  uint32_t oneWord;
  // At the requested, the graphics and the mode resolution.
  PAPERFORMAT formats[3];
  uint8_t printMode[kPageDataModeSize];
  uint16_t modeResX, modeResY;
  uint16_t graphicsResX, graphicsResY;
  uint16_t requestedResX, requestedResY;
  uint32_t clearedWord2;
  uint8_t driver2[1026];
  uint32_t clearedWord3;
  uint32_t oneWord2;
  uint8_t driver3[8];
  // 1/300 inch.
  uint16_t customWidth;
  uint16_t customHeight;
};
#pragma pack(pop)

static_assert(sizeof(PUBLICPAGEDATA) == kPageDataSize);
