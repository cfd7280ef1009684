// Records the band engine and the 24-bit primitives exchange. Those with
// addresses keep the original field order with native pointers, packed, so
// their sizes are sizeof and the band engine agrees by sharing this header.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct RPCAPS {
  uint8_t zero;
  void* realizeBrush;
  void* pixel;
  void* drawLine;
  void* fillScanRows;
  void* bitBlt;
  void* stretchDIBits;
};

struct RPREALBRUSH {
  uint16_t style;       // 0 solid, 1 hollow, 2 hatched, 3 pattern
  uint32_t colour;      // 0x00BBGGRR
  uint16_t hatch;       // hatch style, or the bitmap handle of a pattern
  uint32_t background;  // 0x00BBGGRR
  int16_t originX;
  int16_t originY;
  uint16_t patternWidth;
  uint16_t patternHeight;
  uint8_t* pattern;     // patternHeight rows of patternWidth red, green, blue bytes
  void* monoPattern;    // an RPMONOPATTERN for a brush made from a 1-bit bitmap
};

// Followed by height rows of bytesPerRow bytes of bits, most significant first.
struct RPMONOPATTERN {
  uint32_t colour;
  uint32_t background;
  uint16_t width;
  uint16_t height;
  uint16_t bytesPerRow;
};
#pragma pack(pop)

struct RPLINE {
  int16_t startX;
  int16_t startY;
  int16_t unused[2];
  int16_t xStep;          // within a run
  int16_t yStep;
  int16_t xStepBetween;   // between runs
  int16_t yStepBetween;
  int16_t error;
  int16_t adjustPositive;
  int16_t adjustOther;
  int16_t firstRun;       // partial run lengths
  int16_t lastRun;
  uint16_t fullRuns;
  int16_t baseRun;
};

struct RPSCANROW {
  uint16_t row;
  int16_t first;
  int16_t end;  // exclusive
  uint8_t unused[30];
};

static_assert(sizeof(RPMONOPATTERN) == 14);
static_assert(sizeof(RPLINE) == 30);
static_assert(sizeof(RPSCANROW) == 36);

inline constexpr uint8_t kRpHatchStyle = 2;
inline constexpr uint8_t kRpPatternStyle = 3;
