// The engine's realised pens and brushes, in memory the driver allocates at
// the size the engine answers. A brush keeps its own copy of its pattern:
// inside the object when small, else in a block of the driver's memory that
// the release gives back.
#pragma once

#include <cstdint>

#include "bandrast.h"

namespace bandrast {

inline constexpr uint32_t kPenMagic = 0x4E455052;    // "RPEN"
inline constexpr uint32_t kBrushMagic = 0x53524252;  // "RBRS"
inline constexpr uint32_t kInlinePatternBytes = 1024;
inline constexpr uint16_t kMaxPatternSide = 256;

struct RealPen {
  uint32_t magic;
  uint32_t style;
  int32_t width;
  uint32_t colour;
  int32_t widthY;
};

struct RealBrush {
  uint32_t magic;
  uint16_t style;
  uint16_t hatch;
  uint32_t colour;
  uint32_t background;
  // Pattern (style 3): height lines, each holding `planes` rows of rowBytes.
  uint16_t patternWidth;
  uint16_t patternHeight;
  uint16_t rowBytes;
  uint8_t planes;
  uint8_t bitsPerPixel;
  uint32_t patternBytes;
  uint32_t inlinePattern;  // 1: the bytes follow the record
  const RBPACALLBACKS* callbacks;
  RBPAHANDLE external;
  uint8_t* externalBits;
};

const RealPen* AsPen(const void* object);
const RealBrush* AsBrush(const void* object);
const uint8_t* PatternBits(const RealBrush& brush);

}  // namespace bandrast
