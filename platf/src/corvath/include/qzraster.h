// Records the renderer shares with the halftoning engine, the raster filter,
// the raster-stage capture and the plane-row utilities. The engine reads them
// by layout: field order, packing and widths match the engine's own
// declarations; addresses are native pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// 10 bytes.
struct PlaneDescriptor {
  uint32_t colourCode;  // 0 black, 2 cyan, 3 second cyan, 4 magenta, 5 second magenta, 6 yellow
  uint16_t levels;      // levels per pixel
  uint16_t xRes;
  uint16_t yRes;
};

// An output row slot, an input row or a filter row.
struct RasterRow {
  uint8_t* data;
  uint16_t length;      // byte length (output); pixel width (input)
  uint16_t firstByte;   // first byte with data
  uint16_t dataLength;  // from firstByte; 0 = blank
  uint32_t lastWord;    // 0 for output rows, 1 for input rows
};

struct QZRaster {
  PlaneDescriptor* planes;
  RasterRow* rows;  // one per row slot
  uint16_t slotCount;
  uint16_t planeCount;
  uint16_t minXRes;
  uint16_t minYRes;
};

#pragma pack(pop)

#pragma pack(push, 2)

struct HalftoneConfig {
  PlaneDescriptor* planes;
  uint16_t planeCount;
  uint32_t inputFormat;  // 0 three byte planes, 2 palette indices, 4 three one-bit planes
  uint16_t xRes;         // page colour resolution
  uint16_t yRes;
  uint16_t bytesPerRow;  // colour band bytes per pixel row
  uint32_t options;      // page engine option word
  uint32_t mediaType;
  uint32_t printerCode;
  uint32_t qualityType;
  uint32_t densityCode;  // 0 (most ink) to 4 (least ink)
  uint16_t grey;         // 1: the page is printed grey
};

#pragma pack(pop)

static_assert(sizeof(PlaneDescriptor) == 10);
static_assert(offsetof(RasterRow, length) == sizeof(void*));
static_assert(sizeof(RasterRow) == sizeof(void*) + 10);
static_assert(offsetof(QZRaster, slotCount) == 2 * sizeof(void*));
static_assert(sizeof(QZRaster) == 2 * sizeof(void*) + 8);
static_assert(offsetof(HalftoneConfig, inputFormat) == sizeof(void*) + 2);
static_assert(offsetof(HalftoneConfig, grey) == sizeof(void*) + 32);
static_assert(sizeof(HalftoneConfig) == sizeof(void*) + 34);
