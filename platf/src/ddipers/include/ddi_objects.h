// Driver records unpacked from the sub-blocks of a packet.
#pragma once

#include <cstdint>

#include <nt/base.h>

struct DeviceContext;
struct JOBBLOCK;
struct QZRECT;

struct OURCLIPOBJ {
  uint32_t total;
  uint16_t blocks;
  // Per sub-block: its rectangle count, the rectangles following it.
  const uint8_t* counts[1];
  const uint8_t** Slots() { return counts; }
};

struct OURPATHOBJ {
  uint32_t total;
  uint32_t blocks;
  // Per sub-block: its header word.
  const uint8_t* headers[1];
  const uint8_t** Slots() { return headers; }
};

struct OURSURFOBJ {
  int32_t width;
  int32_t height;
  uint32_t bitsSize;
  uint8_t* bits;
  int32_t stride;
  uint32_t copied;
  uint32_t format;
  uint16_t flags;
  uint32_t swap;
  uint16_t colorCount;
  uint32_t* colorTable;
  // Own copy of the bits (brush patterns), freed with the record.
  int32_t ownsBits;
};

inline constexpr uint32_t kBrushKindSolid = 1;
inline constexpr uint32_t kBrushKindHatched = 2;
inline constexpr uint32_t kBrushKindPattern = 3;

struct OURBRUSHOBJ {
  uint32_t solidColor;
  uint32_t kind;
  uint32_t hatch;
  uint32_t foreground;
  uint32_t background;
  OURSURFOBJ* pattern;
  OURSURFOBJ* mask;
};

// NT bitmap formats.
inline constexpr uint32_t kBmf1 = 1;
inline constexpr uint32_t kBmf4 = 2;
inline constexpr uint32_t kBmf8 = 3;
inline constexpr uint32_t kBmf16 = 4;
inline constexpr uint32_t kBmf24 = 5;
inline constexpr uint32_t kBmf32 = 6;
inline constexpr uint32_t kBmf4Rle = 7;
inline constexpr uint32_t kBmf8Rle = 8;

void FreeSurfObj(OURSURFOBJ* surface);
void FreeBrushObj(OURBRUSHOBJ* brush);
void FreeClipObj(OURCLIPOBJ* clip);
void FreePathObj(OURPATHOBJ* path);
// Empties and deletes the job's brush list with every record in it.
void FreeBrushList(JOBBLOCK* jb);
